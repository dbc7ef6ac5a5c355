#include "commands/batch/xai_batches.h"

#include "net/api_origin.h"
#include "net/http_client.h"
#include "trellion/sdk/error.h"
#include "trellion/sdk/request.h"

namespace kestrune::commands::batch {
namespace {

constexpr auto kUnreadable = nlohmann::json::error_handler_t::replace;

std::string status_text(int status) {
  std::string text = std::to_string(status);
  if (const auto reason = trellion::sdk::reason_phrase(static_cast<std::uint16_t>(status))) {
    text += ' ';
    text += *reason;
  }
  return text;
}

bool success(int status) { return status >= 200 && status <= 299; }

// Ids come from the model: one percent-encoded segment each, so none names another path.
std::string batches_url(const XaiBatchTarget& target, std::string_view batch_id = {}, std::string_view tail = {}) {
  std::string url = net::api_origin(target.base_url) + "/v1/batches";
  if (!batch_id.empty()) url += "/" + trellion::sdk::encode_path_segment(batch_id);
  url += tail;
  return url;
}

std::expected<net::Response, net::Error> send(const XaiBatchTarget& target, std::string method, std::string url,
                                              std::optional<nlohmann::json> body) {
  net::HttpClient client;
  net::Request request;
  if (body) request = net::json_request(std::move(method), std::move(url), body->dump(-1, ' ', false, kUnreadable));
  else {
    request.method = std::move(method);
    request.url = std::move(url);
  }
  request.headers.emplace_back("Authorization", "Bearer " + target.api_key);
  return client.send(std::move(request));
}

std::optional<std::string> optional_text(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::uint64_t counter(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return 0;
  const auto it = value.find(key);
  if (it == value.end() || !it->is_number_unsigned()) return 0;
  return it->get<std::uint64_t>();
}

// The counters sit in "state" in xAI's answers; a flat answer is read the same way.
XaiBatchSummary summary_from(const nlohmann::json& value, std::string_view requested_id) {
  XaiBatchSummary summary;
  summary.id =
      optional_text(value, "batch_id").value_or(optional_text(value, "id").value_or(std::string(requested_id)));
  summary.name = optional_text(value, "name").value_or("");
  summary.created_at = optional_text(value, "create_time");
  if (!summary.created_at) summary.created_at = optional_text(value, "created_at");
  summary.expires_at = optional_text(value, "expire_time");
  if (!summary.expires_at) summary.expires_at = optional_text(value, "expires_at");
  const auto& counters = value.is_object() && value.contains("state") && value["state"].is_object() ? value["state"]
                                                                                                    : value;
  summary.num_requests = counter(counters, "num_requests");
  summary.num_pending = counter(counters, "num_pending");
  summary.num_success = counter(counters, "num_success");
  summary.num_error = counter(counters, "num_error");
  summary.num_cancelled = counter(counters, "num_cancelled");
  return summary;
}

BatchResultRow row_from(const nlohmann::json& value, std::string status) {
  BatchResultRow row;
  row.batch_request_id = optional_text(value, "batch_request_id").value_or("");
  if (value.is_object()) {
    if (const auto it = value.find("batch_result"); it != value.end() && it->is_object()) {
      if (const auto response = it->find("response"); response != it->end() && !response->is_null()) {
        // xAI wraps the completion as {"chat_get_completion": {...}}.
        if (response->is_object() && response->contains("chat_get_completion"))
          row.response = (*response)["chat_get_completion"];
        else
          row.response = *response;
      }
      if (const auto error = it->find("error"); error != it->end() && error->is_string())
        row.error = error->get<std::string>();
    }
    if (const auto it = value.find("response"); !row.response && it != value.end() && !it->is_null())
      row.response = *it;
    if (const auto it = value.find("error"); !row.error && it != value.end()) {
      if (it->is_string()) row.error = it->get<std::string>();
      else if (!it->is_null())
        row.error = it->dump(-1, ' ', false, kUnreadable);
    }
  }
  row.status = std::move(status);
  return row;
}

}  // namespace

std::string serialize_batch_result(const BatchResultRow& row) {
  nlohmann::ordered_json out;
  out["batchRequestId"] = row.batch_request_id;
  out["response"] = row.response ? nlohmann::ordered_json(*row.response) : nlohmann::ordered_json(nullptr);
  out["error"] = row.error ? nlohmann::ordered_json(*row.error) : nlohmann::ordered_json(nullptr);
  out["status"] = row.status;
  return out.dump(-1, ' ', false, kUnreadable);
}

std::expected<std::string, std::string> xai_batch_create(const XaiBatchTarget& target, std::string_view name) {
  auto reply = send(target, "POST", batches_url(target), nlohmann::json{{"name", name}});
  if (!reply) return std::unexpected("Batch create request failed: " + reply.error().message);
  if (!success(reply->status))
    return std::unexpected("Batch create failed (" + status_text(reply->status) + "): " + reply->body);
  nlohmann::json answer;
  try {
    answer = nlohmann::json::parse(reply->body);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string("Failed to parse batch create: ") + error.what());
  }
  auto id = optional_text(answer, "batch_id");
  if (!id) id = optional_text(answer, "id");
  if (!id) return std::unexpected("No batch id in response");
  return *id;
}

std::expected<void, std::string> xai_batch_add_requests(const XaiBatchTarget& target, std::string_view batch_id,
                                                        const std::vector<XaiBatchRequest>& requests) {
  nlohmann::json items = nlohmann::json::array();
  for (const auto& request : requests)
    items.push_back({{"batch_request_id", request.id}, {"batch_request", request.body}});
  auto reply = send(target, "POST", batches_url(target, batch_id, "/requests"),
                    nlohmann::json{{"batch_requests", std::move(items)}});
  if (!reply) return std::unexpected("Batch add requests failed: " + reply.error().message);
  if (!success(reply->status))
    return std::unexpected("Batch add requests failed (" + status_text(reply->status) + "): " + reply->body);
  return {};
}

std::expected<XaiBatchSummary, std::string> xai_batch_status(const XaiBatchTarget& target,
                                                             std::string_view batch_id) {
  auto reply = send(target, "GET", batches_url(target, batch_id), std::nullopt);
  if (!reply) return std::unexpected("Batch status failed: " + reply.error().message);
  if (!success(reply->status))
    return std::unexpected("Batch status failed (" + status_text(reply->status) + "): " + reply->body);
  try {
    return summary_from(nlohmann::json::parse(reply->body), batch_id);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string("Failed to parse: ") + error.what());
  }
}

std::expected<XaiBatchResults, std::string> xai_batch_results(const XaiBatchTarget& target,
                                                              std::string_view batch_id) {
  XaiBatchResults results;
  const std::string first = batches_url(target, batch_id, "/results?page_size=100");
  std::string url = first;
  for (;;) {
    auto reply = send(target, "GET", url, std::nullopt);
    if (!reply) return std::unexpected("Batch results failed: " + reply.error().message);
    if (!success(reply->status))
      return std::unexpected("Batch results failed (" + status_text(reply->status) + "): " + reply->body);
    nlohmann::json page;
    try {
      page = nlohmann::json::parse(reply->body);
    } catch (const nlohmann::json::exception& error) {
      return std::unexpected(std::string("Batch results failed: ") + error.what());
    }
    for (const auto& [key, status, into] : {std::tuple{"succeeded", "succeeded", &results.succeeded},
                                            std::tuple{"failed", "failed", &results.failed}}) {
      if (!page.is_object() || !page.contains(key) || !page[key].is_array()) continue;
      for (const auto& item : page[key]) into->push_back(row_from(item, status));
    }
    const auto token = optional_text(page, "pagination_token");
    if (!token || token->empty()) break;
    url = first + "&pagination_token=" + trellion::sdk::encode_path_segment(*token);
  }
  return results;
}

std::expected<std::vector<XaiBatchSummary>, std::string> xai_batch_list(const XaiBatchTarget& target) {
  auto reply = send(target, "GET", batches_url(target, {}, "?page_size=50"), std::nullopt);
  if (!reply) return std::unexpected("List failed: " + reply.error().message);
  if (!success(reply->status))
    return std::unexpected("List failed (" + status_text(reply->status) + "): " + reply->body);
  nlohmann::json answer;
  try {
    answer = nlohmann::json::parse(reply->body);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string("List failed: ") + error.what());
  }
  std::vector<XaiBatchSummary> out;
  if (answer.is_object() && answer.contains("batches") && answer["batches"].is_array())
    for (const auto& item : answer["batches"]) out.push_back(summary_from(item, ""));
  return out;
}

std::expected<void, std::string> xai_batch_cancel(const XaiBatchTarget& target, std::string_view batch_id) {
  auto reply = send(target, "POST", batches_url(target, batch_id, ":cancel"), std::nullopt);
  if (!reply) return std::unexpected("Cancel failed: " + reply.error().message);
  if (!success(reply->status))
    return std::unexpected("Cancel failed: " + status_text(reply->status) + ": " + reply->body);
  return {};
}

}  // namespace kestrune::commands::batch
