#include "commands/batch/xai_batches.h"

#include "commands/batch/batch_usage.h"
#include "commands/batch/batch_wire.h"
#include "commands/batch/xai_results_writer.h"
#include "net/api_origin.h"

namespace kestrune::commands::batch {
namespace {

using nlohmann::json;

// Ids come from the page or a model: one percent-encoded segment each.
std::string batches_url(const XaiBatchTarget& target, std::string_view batch_id = {}, std::string_view tail = {}) {
  std::string url = net::api_origin(target.base_url) + "/v1/batches";
  if (!batch_id.empty()) url += "/" + segment(batch_id);
  url += tail;
  return url;
}

std::expected<BatchReply, std::string> send(const XaiBatchTarget& target, std::string method, std::string url,
                                               const std::optional<json>& body, std::string_view send_failure) {
  auto reply = send_batch_request(std::move(method), std::move(url), {{"Authorization", "Bearer " + target.api_key}},
                                  body);
  if (!reply) return std::unexpected(std::string(send_failure) + transport_error(reply.error(), target.api_key));
  return std::move(*reply);
}

// Parsed before the status is looked at.
std::expected<json, std::string> parsed(const BatchReply& reply, std::string_view secret) {
  auto body = parse_reply(reply, secret);
  if (!body) return std::unexpected("Failed to parse: " + body.error());
  return std::move(*body);
}

// Add and cancel read a failure's body only; one that is not JSON counts as {}.
std::string failure_detail(const net::Response& reply, std::string_view secret) {
  auto body = parse_body(reply.body);
  return error_detail(body ? *body : json::object(), reply.status, secret);
}

std::uint64_t counter(const json& value, std::string_view key) {
  if (const auto* found = member(value, key); found && found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (const auto* state = member(value, "state")) return count_at(*state, key);
  return 0;
}

std::optional<std::string> first_text(const json& value, std::string_view key, std::string_view fallback) {
  if (auto text = text_at(value, key)) return text;
  return text_at(value, fallback);
}

}  // namespace

BatchListRow xai_batch_summary(const json& value, std::string_view requested_id) {
  BatchListRow summary;
  summary.id = first_text(value, "id", "batch_id").value_or(std::string(requested_id));
  summary.name = text_at(value, "name").value_or("");
  summary.num_requests = counter(value, "num_requests");
  summary.num_pending = counter(value, "num_pending");
  summary.num_success = counter(value, "num_success");
  summary.num_error = counter(value, "num_error");
  summary.num_cancelled = counter(value, "num_cancelled");
  summary.created_at = first_text(value, "created_at", "create_time");
  summary.expires_at = first_text(value, "expires_at", "expire_time");
  summary.provider = "xai";
  return summary;
}

BatchResult xai_batch_row(json value) {
  BatchResult row;
  row.batch_request_id = text_at(value, "batch_request_id").value_or("");
  // The rows' answers are moved out of the page, not copied: a results page holds them all.
  const auto find = [](json& in, std::string_view key) -> json* {
    if (!in.is_object()) return nullptr;
    const auto found = in.find(key);
    return found == in.end() ? nullptr : &*found;
  };
  json* response = find(value, "response");
  json* error = find(value, "error");
  // xAI also nests the outcome as {"batch_result": {"response": {"chat_get_completion": …}}}.
  if (json* nested = find(value, "batch_result"); nested && nested->is_object()) {
    if (!response)
      if ((response = find(*nested, "response")))
        if (json* completion = find(*response, "chat_get_completion")) response = completion;
    if (!error) error = find(*nested, "error");
  }
  if (response) row.response = std::move(*response);
  if (error) row.error = error->is_string() ? error->get<std::string>() : compact(*error);
  row.status = error ? "failed" : "succeeded";
  return row;
}

std::expected<std::string, std::string> xai_batch_create(const XaiBatchTarget& target, std::string_view name) {
  auto reply = send(target, "POST", batches_url(target), json{{"name", name}}, "Batch create request failed: ");
  if (!reply) return std::unexpected(reply.error());
  auto body = parsed(*reply, target.api_key);
  if (!body) return std::unexpected(body.error());
  if (!is_success(reply->status))
    return std::unexpected("Batch create failed (" + status_line(reply->status) + "): " + error_detail(*body, reply->status, target.api_key));
  auto id = first_text(*body, "id", "batch_id");
  if (!id) return std::unexpected("No batch id in response");
  return *id;
}

std::expected<std::uint64_t, std::string> xai_batch_add_requests(const XaiBatchTarget& target,
                                                                 std::string_view batch_id,
                                                                 const std::vector<BatchRequest>& requests) {
  json items = json::array();
  for (const auto& request : requests)
    items.push_back({{"batch_request_id", request.batch_request_id}, {"batch_request", request.batch_request}});
  auto reply = send(target, "POST", batches_url(target, batch_id, "/requests"),
                    json{{"batch_requests", std::move(items)}}, "Batch add requests failed: ");
  if (!reply) return std::unexpected(reply.error());
  if (!is_success(reply->status))
    return std::unexpected("Batch add requests failed (" + status_line(reply->status) + "): " + failure_detail(*reply, target.api_key));
  return requests.size();
}

std::expected<BatchListRow, std::string> xai_batch_status(const XaiBatchTarget& target, std::string_view batch_id) {
  auto reply = send(target, "GET", batches_url(target, batch_id), std::nullopt, "Batch status failed: ");
  if (!reply) return std::unexpected(reply.error());
  auto body = parsed(*reply, target.api_key);
  if (!body) return std::unexpected(body.error());
  if (!is_success(reply->status))
    return std::unexpected("Batch status failed (" + status_line(reply->status) + "): " + error_detail(*body, reply->status, target.api_key));
  return xai_batch_summary(*body, batch_id);
}

namespace {

// Every page in turn, following its token. A successful page goes to `write` first; one it does
// not take (false) is parsed and its rows decoded and handed to `add` with their side.
template <class Write, class Add>
std::expected<void, std::string> read_results_pages(const XaiBatchTarget& target, std::string_view batch_id,
                                                    Write&& write, Add&& add) {
  // One client for every page, so the pages share its connection.
  const net::HttpClient client = batch_client();
  const std::string first = batches_url(target, batch_id, "/results?page_size=100");
  std::optional<std::string> token;
  for (;;) {
    const std::string url = token ? first + "&pagination_token=" + segment(*token) : first;
    auto reply = client.read(batch_request("GET", url, {{"Authorization", "Bearer " + target.api_key}}));
    if (!reply) return std::unexpected("Batch results failed: " + transport_error(reply.error(), target.api_key));
    std::optional<std::string> next;
    if (reply->unread || !is_success(reply->status) || !write(reply->body, next)) {
      auto page = parsed(*reply, target.api_key);
      if (!page) return std::unexpected(page.error());
      if (!is_success(reply->status))
        return std::unexpected("Batch results failed (" + status_line(reply->status) + "): " + error_detail(*page, reply->status, target.api_key));
      for (const auto* key : {"succeeded", "failed"}) {
        if (!page->is_object()) continue;
        const auto rows = page->find(key);
        if (rows == page->end() || !rows->is_array()) continue;
        for (auto& item : *rows) add(xai_batch_row(std::move(item)), key == std::string_view("succeeded"));
      }
      next = text_at(*page, "pagination_token");
    }
    // A page that hands back the token it was asked with would be fetched for ever.
    if (!next || next->empty() || next == token) break;
    token = std::move(next);
  }
  return {};
}

}  // namespace

std::expected<BatchResultsPage, std::string> xai_batch_results(const XaiBatchTarget& target,
                                                               std::string_view batch_id) {
  BatchResultsPage results;
  auto read = read_results_pages(
      target, batch_id, [](std::string_view, std::optional<std::string>&) { return false; },
      [&](BatchResult row, bool succeeded) {
        (succeeded ? results.succeeded : results.failed).push_back(std::move(row));
      });
  if (!read) return std::unexpected(read.error());
  batch_result_usage("xai", batch_id, results.succeeded);
  return results;
}

std::expected<WrittenResults, std::string> xai_batch_results_written(const XaiBatchTarget& target,
                                                                     std::string_view batch_id) {
  WrittenResults results;
  auto read = read_results_pages(
      target, batch_id,
      [&](const std::string& body, std::optional<std::string>& next) {
        return write_xai_results_page(body, results, next, body.capacity() - body.size());
      },
      [&](const BatchResult& row, bool succeeded) { results.add(row, succeeded); });
  if (!read) return std::unexpected(read.error());
  if (!results.succeeded_ends.empty())
    account_batch_usage("kestrune_lib::commands::batch", "xai", batch_id, results.usage,
                        results.succeeded_ends.size());
  return results;
}

std::expected<std::vector<BatchListRow>, std::string> xai_batch_list(const XaiBatchTarget& target) {
  auto reply = send(target, "GET", batches_url(target, {}, "?page_size=50"), std::nullopt, "List failed: ");
  if (!reply) return std::unexpected(reply.error());
  auto body = parsed(*reply, target.api_key);
  if (!body) return std::unexpected(body.error());
  if (!is_success(reply->status))
    return std::unexpected("List failed (" + status_line(reply->status) + "): " + error_detail(*body, reply->status, target.api_key));
  const json* batches = member(*body, "batches");
  if (!batches || !batches->is_array()) batches = body->is_array() ? &*body : nullptr;
  std::vector<BatchListRow> out;
  if (batches)
    for (const auto& item : *batches) out.push_back(xai_batch_summary(item, ""));
  return out;
}

std::expected<void, std::string> xai_batch_cancel(const XaiBatchTarget& target, std::string_view batch_id) {
  auto reply = send(target, "POST", batches_url(target, batch_id, ":cancel"), std::nullopt, "Cancel failed: ");
  if (!reply) return std::unexpected(reply.error());
  if (!is_success(reply->status)) return std::unexpected("Cancel failed: " + failure_detail(*reply, target.api_key));
  return {};
}

}  // namespace kestrune::commands::batch
