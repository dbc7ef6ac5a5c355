#include "commands/batch/provider_batches.h"

#include <limits>

#include "commands/batch/batch_usage.h"
#include "commands/batch/batch_wire.h"

namespace kestrune::commands::batch {
namespace {

using nlohmann::json;

std::optional<std::string> integer_text(const json& value, std::string_view key) {
  const auto* found = member(value, key);
  if (!found) return std::nullopt;
  if (found->is_number_unsigned()) {
    const auto number = found->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return std::to_string(number);
  }
  if (found->is_number_integer()) return std::to_string(found->get<std::int64_t>());
  return std::nullopt;
}

std::uint64_t minus(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

const json& member_or_null(const json& value, std::string_view key) {
  static const json null;
  const auto* found = member(value, key);
  return found ? *found : null;
}

// The first text among the keys, looked up at the top and then under `metadata`.
std::optional<std::string> gemini_text(const json& batch, std::initializer_list<std::string_view> keys) {
  for (const auto* scope : {&batch, &member_or_null(batch, "metadata")})
    for (auto key : keys)
      if (auto text = text_at(*scope, key)) return text;
  return std::nullopt;
}

bool item_failed(const json& item) {
  const auto* response = member(item, "response");
  return response && response->is_object() && response->contains("error");
}

// The answer's object: the item's `response` member when it has one, else the item.
const json& answer_of(const json& item) {
  const auto* response = member(item, "response");
  return response ? *response : item;
}

void add_gemini_usage(const json& answer, BatchUsage& usage) {
  if (!answer.is_object()) return;
  const auto& metadata = member_or_null(answer, "usageMetadata");
  usage.input_tokens += count_at(metadata, "promptTokenCount");
  usage.output_tokens += count_at(metadata, "candidatesTokenCount");
}

json parsed_or_empty(std::string_view line) {
  auto value = parse_body(line);
  return value ? std::move(*value) : json::object();
}

std::string failure(std::string_view stage, const net::Response& reply, const json& body, std::string_view secret) {
  return std::string(stage) + " (" + status_line(reply.status) + "): " + error_detail(body, reply.status, secret);
}

json body_or_empty(const net::Response& reply) {
  auto body = parse_body(reply.body);
  return body ? std::move(*body) : json::object();
}

}  // namespace

BatchListRow parse_openai_batch(const json& batch) {
  BatchListRow row;
  const std::string status = text_at(batch, "status").value_or("unknown");
  const auto& counts = member_or_null(batch, "request_counts");
  const auto total = count_at(counts, "total"), completed = count_at(counts, "completed"),
             failed = count_at(counts, "failed");
  row.id = text_at(batch, "id").value_or("");
  row.name = text_at(member_or_null(batch, "metadata"), "name").value_or(row.id);
  row.num_requests = total;
  row.num_success = completed;
  if (status == "failed" || status == "expired" || status == "cancelled") {
    row.num_error = minus(total, completed);
  } else if (status == "completed") {
    row.num_error = failed;
  } else {
    row.num_pending = minus(minus(total, completed), failed);
    row.num_error = failed;
  }
  row.created_at = integer_text(batch, "created_at");
  row.expires_at = integer_text(batch, "expires_at");
  row.provider = "openai";
  return row;
}

BatchListRow parse_anthropic_batch(const json& batch) {
  BatchListRow row;
  const auto& counts = member_or_null(batch, "request_counts");
  const auto processing = count_at(counts, "processing"), succeeded = count_at(counts, "succeeded"),
             errored = count_at(counts, "errored"), canceled = count_at(counts, "canceled"),
             expired = count_at(counts, "expired");
  row.id = text_at(batch, "id").value_or("");
  row.name = row.id;
  row.num_requests = processing + succeeded + errored + canceled + expired;
  row.num_pending = processing;
  row.num_success = succeeded;
  row.num_error = errored + expired;
  row.num_cancelled = canceled;
  row.created_at = text_at(batch, "created_at");
  row.expires_at = text_at(batch, "expires_at");
  row.provider = "anthropic";
  return row;
}

std::string gemini_batch_state(const json& batch) {
  if (auto state = text_at(batch, "state")) return *state;
  return text_at(member_or_null(batch, "metadata"), "state").value_or("JOB_STATE_UNSPECIFIED");
}

const json* parse_gemini_inlined_responses(const json& batch) {
  for (auto [outer, inner] : {std::pair{"response", "inlinedResponses"}, std::pair{"dest", "inlinedResponses"},
                              std::pair{"dest", "inlined_responses"}, std::pair{"response", "inlined_responses"}})
    if (const auto* found = member(member_or_null(batch, outer), inner); found && found->is_array()) return found;
  return nullptr;
}

std::optional<std::string> gemini_results_file_name(const json& batch) {
  const auto& dest = member_or_null(batch, "dest");
  if (auto name = text_at(dest, "fileName")) return name;
  return text_at(dest, "file_name");
}

BatchListRow parse_gemini_batch(const json& batch) {
  BatchListRow row;
  row.id = text_at(batch, "name").value_or("");
  row.name = gemini_text(batch, {"displayName", "display_name"}).value_or(row.id);
  const std::string state = gemini_batch_state(batch);
  std::uint64_t total = 0, failed = 0;
  const json* inlined = parse_gemini_inlined_responses(batch);
  if (inlined && !inlined->empty()) {
    total = inlined->size();
    for (const auto& item : *inlined) failed += item_failed(item) ? 1 : 0;
  } else if (const auto* stats = member(batch, "batchStats"); stats && member(*stats, "totalCount") &&
                                                              (*stats)["totalCount"].is_number_unsigned()) {
    total = count_at(*stats, "totalCount");
  } else {
    total = count_at(member_or_null(member_or_null(batch, "metadata"), "batchStats"), "totalCount");
  }
  row.num_requests = total;
  if (state == "JOB_STATE_SUCCEEDED") {
    row.num_success = minus(total, failed);
    row.num_error = failed;
  } else if (state == "JOB_STATE_FAILED" || state == "JOB_STATE_EXPIRED") {
    row.num_error = total;
  } else if (state == "JOB_STATE_CANCELLED") {
    row.num_cancelled = total;  // once: a cancelled request is not also a failed one
  } else {
    row.num_pending = total;
  }
  row.created_at = gemini_text(batch, {"createTime", "create_time"});
  row.provider = "gemini";
  return row;
}

std::string gemini_candidate_text(const json& response) {
  const auto* candidates = member(response, "candidates");
  if (!candidates || !candidates->is_array() || candidates->empty()) return "";
  const auto* parts = member(member_or_null((*candidates)[0], "content"), "parts");
  if (!parts || !parts->is_array()) return "";
  std::string text;
  for (const auto& part : *parts)
    if (auto piece = text_at(part, "text")) text += *piece;
  return text;
}

void parse_gemini_batch_response(const json& items, std::vector<BatchResult>& succeeded,
                                 std::vector<BatchResult>& failed) {
  if (!items.is_array()) return;
  std::size_t position = 0;
  for (const auto& item : items) {
    ++position;
    BatchResult row;
    row.batch_request_id =
        text_at(member_or_null(item, "metadata"), "key").value_or("req-" + std::to_string(position));
    if (item_failed(item)) {
      row.status = "failed";
      row.error = text_at(item["response"]["error"], "message").value_or("Unknown error");
      failed.push_back(std::move(row));
    } else {
      row.status = "succeeded";
      row.response = gemini_candidate_text(answer_of(item));
      succeeded.push_back(std::move(row));
    }
  }
}

std::string anthropic_content_text(const json& content) {
  if (!content.is_array()) return "";
  std::string text;
  for (const auto& block : content)
    if (text_at(block, "type") == "text")
      if (auto piece = text_at(block, "text")) text += *piece;
  return text;
}

std::expected<BatchResultsPage, std::string> openai_batch_results(std::string_view origin, std::string_view api_key,
                                                                  std::string_view batch_id) {
  const std::string base = std::string(origin) + "/v1";
  const net::Headers auth = {{"Authorization", "Bearer " + std::string(api_key)}};
  auto reply = send_batch_request("GET", base + "/batches/" + segment(batch_id), auth);
  if (!reply) return std::unexpected("Batch status failed: " + transport_error(reply.error()));
  auto batch = parse_reply(*reply);
  if (!batch) return std::unexpected("Failed to parse: " + batch.error());
  // An error reply is no batch without output: say what the provider said.
  if (!is_success(reply->status)) return std::unexpected(failure("Batch status failed", *reply, *batch, api_key));
  auto output_id = text_at(*batch, "output_file_id");
  if (!output_id) return std::unexpected("No output_file_id — batch may not be complete");

  BatchResultsPage page;
  auto output = send_batch_request("GET", base + "/files/" + segment(*output_id) + "/content", auth, std::nullopt,
                                   Exchange::download);
  if (!output) return std::unexpected("File download failed: " + transport_error(output.error()));
  if (!is_success(output->status)) return std::unexpected(failure("File download failed", *output, body_or_empty(*output), api_key));
  if (output->unread) return std::unexpected("Failed to read file: " + transport_error(*output->unread));
  for_each_line(output->body, [&](std::string_view line) {
    if (is_blank(line)) return;
    const json value = parsed_or_empty(line);
    BatchResult row;
    row.batch_request_id = text_at(value, "custom_id").value_or("");
    if (const auto* response = member(value, "response"); response && response->is_object())
      if (const auto* body = member(*response, "body")) row.response = *body;
    if (const auto* error = member(value, "error"); error && !error->is_null()) row.error = compact(*error);
    row.status = row.error ? "failed" : "succeeded";
    (row.error ? page.failed : page.succeeded).push_back(std::move(row));
  });
  if (auto error_id = text_at(*batch, "error_file_id"); error_id && !error_id->empty()) {
    auto errors = send_batch_request("GET", base + "/files/" + segment(*error_id) + "/content", auth, std::nullopt,
                                     Exchange::download);
    // An error file that cannot be fetched or read adds nothing.
    if (errors && is_success(errors->status) && !errors->unread) {
      for_each_line(errors->body, [&](std::string_view line) {
        if (is_blank(line)) return;
        const json value = parsed_or_empty(line);
        BatchResult row;
        row.batch_request_id = text_at(value, "custom_id").value_or("");
        const auto* error = member(value, "error");
        row.error = error ? compact(*error) : "";
        row.status = "failed";
        page.failed.push_back(std::move(row));
      });
    }
  }
  BatchUsage usage;
  for (const auto& row : page.succeeded) {
    if (!row.response) continue;
    if (usage.model.empty()) usage.model = text_at(*row.response, "model").value_or("");
    const auto& counts = member_or_null(*row.response, "usage");
    usage.input_tokens += count_at(counts, "prompt_tokens");
    usage.output_tokens += count_at(counts, "completion_tokens");
  }
  account_batch_usage("kestrune_lib::commands::batch_openai", "openai", batch_id, std::move(usage),
                      page.succeeded.size());
  return page;
}

std::expected<BatchResultsPage, std::string> anthropic_batch_results(std::string_view origin,
                                                                     std::string_view api_key,
                                                                     std::string_view batch_id) {
  auto reply = send_batch_request(
      "GET", std::string(origin) + "/v1/messages/batches/" + segment(batch_id) + "/results",
      {{"x-api-key", std::string(api_key)}, {"anthropic-version", std::string(kAnthropicVersion)}}, std::nullopt,
      Exchange::download);
  if (!reply) return std::unexpected("Results fetch failed: " + transport_error(reply.error()));
  if (!is_success(reply->status)) return std::unexpected(failure("Results fetch failed", *reply, body_or_empty(*reply), api_key));
  if (reply->unread) return std::unexpected("Failed to read results: " + transport_error(*reply->unread));
  BatchResultsPage page;
  BatchUsage usage;
  for_each_line(reply->body, [&](std::string_view line) {
    if (is_blank(line)) return;
    auto value = parse_body(line);
    if (!value) return;
    const auto& result = member_or_null(*value, "result");
    const std::string type = text_at(result, "type").value_or("error");
    BatchResult row;
    row.batch_request_id = text_at(*value, "custom_id").value_or("");
    if (type == "succeeded") {
      const auto& message = member_or_null(result, "message");
      row.response = anthropic_content_text(member_or_null(message, "content"));
      row.status = "succeeded";
      if (usage.model.empty()) usage.model = text_at(message, "model").value_or("");
      const auto& counts = member_or_null(message, "usage");
      usage.input_tokens += count_at(counts, "input_tokens");
      usage.output_tokens += count_at(counts, "output_tokens");
      page.succeeded.push_back(std::move(row));
      return;
    }
    row.error = type == "errored" ? text_at(member_or_null(result, "error"), "message").value_or("Unknown error")
                                  : "Unknown result type: " + type;
    row.status = "failed";
    page.failed.push_back(std::move(row));
  });
  account_batch_usage("kestrune_lib::commands::batch_anthropic", "anthropic", batch_id, std::move(usage),
                      page.succeeded.size());
  return page;
}

std::expected<BatchResultsPage, std::string> gemini_batch_results(std::string_view origin, std::string_view api_key,
                                                                  std::string_view batch_name) {
  auto path = gemini_name_path(batch_name);
  if (!path) return std::unexpected(path.error());
  // The key goes in its header, never into an address that could reach an error text or a log.
  const net::Headers auth = {{"x-goog-api-key", std::string(api_key)}};
  const std::string base = std::string(origin) + "/v1beta/";
  auto reply = send_batch_request("GET", base + *path, auth);
  if (!reply) return std::unexpected("Results fetch failed: " + transport_error(reply.error(), api_key));
  auto batch = parse_reply(*reply, api_key);
  if (!batch) return std::unexpected("Failed to parse: " + batch.error());
  if (!is_success(reply->status)) return std::unexpected(failure("Results fetch failed", *reply, *batch, api_key));
  const std::string state = gemini_batch_state(*batch);
  if (state == "JOB_STATE_PENDING" || state == "JOB_STATE_RUNNING") return std::unexpected("Batch not yet completed");

  BatchResultsPage page;
  BatchUsage usage;
  if (const json* inlined = parse_gemini_inlined_responses(*batch)) {
    parse_gemini_batch_response(*inlined, page.succeeded, page.failed);
    for (const auto& item : *inlined) add_gemini_usage(answer_of(item), usage);
  } else {
    auto file = text_at(member_or_null(*batch, "response"), "responsesFile");
    if (!file) file = gemini_results_file_name(*batch);
    if (file) {
      auto file_path = gemini_name_path(*file);
      if (!file_path) return std::unexpected(file_path.error());
      auto download = send_batch_request("GET", base + *file_path + ":download?alt=media", auth, std::nullopt,
                                         Exchange::download);
      if (!download) return std::unexpected("Results file download failed: " + transport_error(download.error(), api_key));
      if (!is_success(download->status))
        return std::unexpected(failure("Results file download failed", *download, body_or_empty(*download), api_key));
      if (download->unread)
        return std::unexpected("Failed to read results file: " + transport_error(*download->unread, api_key));
      std::size_t position = 0;
      for_each_line(download->body, [&](std::string_view line) {
        ++position;
        if (is_blank(line)) return;
        const json value = parsed_or_empty(line);
        BatchResult row;
        row.batch_request_id = text_at(value, "key").value_or("req-" + std::to_string(position));
        if (const auto* error = member(value, "error")) {
          row.error = text_at(*error, "message").value_or("Unknown error");
          row.status = "failed";
          page.failed.push_back(std::move(row));
          return;
        }
        row.response = gemini_candidate_text(answer_of(value));
        row.status = "succeeded";
        add_gemini_usage(answer_of(value), usage);
        page.succeeded.push_back(std::move(row));
      });
    }
  }
  auto model = text_at(*batch, "modelVersion");
  if (!model) model = text_at(member_or_null(*batch, "metadata"), "modelVersion");
  if (model) {
    usage.model = *model;
    usage.model_found = true;
  }
  account_batch_usage("kestrune_lib::commands::batch_gemini", "gemini", batch_name, std::move(usage),
                      page.succeeded.size());
  return page;
}

}  // namespace kestrune::commands::batch
