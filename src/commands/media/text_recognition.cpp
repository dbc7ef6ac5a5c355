#include "commands/media/text_recognition.h"

#include <unicode/utf8.h>

#include "base/http_reason.h"
#include "base/logger.h"
#include "base/utf8.h"
#include "commands/activity_log/activity_entry.h"
#include "commands/activity_log/activity_writer.h"
#include "commands/billing/vertex_billing.h"
#include "commands/embed/status_text.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"
#include "net/error_message.h"
#include "net/http_client.h"
#include "process/gcloud_token.h"
#include "runtime/cell.h"
#include "runtime/task_pool.h"
#include "state/accessors.h"
#include "trellion/sdk/vision.h"

namespace kestrune::commands::media {
namespace {

namespace sdk = ::trellion::sdk;

constexpr std::string_view kEmptyText = "OCR returned empty text — the image may not contain readable text.";
constexpr std::string_view kPrompt =
    "Extract all text from this image. Return only the extracted text, preserving the original layout and "
    "formatting as much as possible.";

OcrEndpoints endpoints() { return runtime::process_cell<OcrEndpoints>().get(); }

auto ocr_log() { return base::logger_for("kestrune_lib::commands::ocr"); }

std::string first_chars(std::string_view text, std::size_t max) {
  std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::size_t chars = 0; offset < length && chars < max; ++chars)
    U8_FWD_1(reinterpret_cast<const std::uint8_t*>(text.data()), offset, length);
  return std::string(text.substr(0, static_cast<std::size_t>(offset)));
}

std::uint64_t token_count(const nlohmann::json& usage, const char* key) {
  if (!usage.is_object()) return 0;
  auto found = usage.find(key);
  if (found == usage.end() || !found->is_number_integer()) return 0;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  const auto value = found->get<std::int64_t>();
  return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

void write_activity(shell::AppHandle& app, const std::string& source_id, const std::string& label,
                    const std::string& summary, const std::string& model, const std::string& text) {
  auto entry = activity_log::activity_entry_info("ocr", source_id, label, "media", summary);
  entry.model = model;
  entry.details = first_chars(text, 120);
  activity_log::log_activity(app, entry);
}

}  // namespace

void set_ocr_endpoints(OcrEndpoints value) { runtime::process_cell<OcrEndpoints>().set(std::move(value)); }

std::expected<std::string, std::string> extract_text_from_image(state::AppState& state, shell::AppHandle& app,
                                                                const std::string& base64_data,
                                                                const std::string& format) {
  ocr_log()->info("OCR: extracting text from {} image ({} bytes base64)", format, base64_data.size());
  const std::string data_url = "data:image/" + format + ";base64," + base64_data;

  if (auto client = state::active_trellion_client(state)) {
    sdk::VisionRequest request;
    request.image_base64 = data_url;
    request.profile = "ocr";
    auto reply = sdk::vision_ocr(*client, request);
    if (!reply) return std::unexpected("Trellion AI OCR error: " + reply.error().text());
    const std::string text = reply->ocr && reply->ocr->text ? *reply->ocr->text : std::string();
    if (text.empty()) return std::unexpected(std::string(kEmptyText));
    auto record = usage::UsageRecord::create();
    record.model = reply->model;
    record.source = "ocr";
    usage::record_usage_event("", usage::priced(record));
    write_activity(app, "trellion-ocr", "Trellion AI OCR",
                   "OCR " + format + " — " + std::to_string(text.size()) + " chars extracted", reply->model, text);
    ocr_log()->info("OCR (trellion): extracted {} chars", text.size());
    return text;
  }

  auto project = state.gcp_project_id ? state.gcp_project_id->get() : std::nullopt;
  if (!project) return std::unexpected(std::string("GCP project ID not configured. Set it in Settings."));
  const auto where = endpoints();
  auto gcloud = process::gcloud_access_token(where.gcloud_program);
  using Step = process::GcloudTokenFailure::Step;
  if (!gcloud && gcloud.error().step == Step::Start)
    return std::unexpected("Failed to run gcloud: " + gcloud.error().start_error);
  if (!gcloud && gcloud.error().step == Step::Run)
    return std::unexpected("gcloud auth failed: " + gcloud.error().error_output + ". Run `gcloud auth login` first.");
  // A token that is not UTF-8 cannot go into a header.
  if (!gcloud) return std::unexpected(std::string("Failed to parse gcloud output"));
  const std::string token = std::move(*gcloud);
  if (token.empty()) return std::unexpected(std::string("gcloud returned empty access token"));

  const nlohmann::json body = {
      {"max_tokens", 8000},
      {"messages",
       {{{"content",
          {{{"image_url", {{"url", data_url}}}, {"type", "image_url"}}, {{"text", kPrompt}, {"type", "text"}}}},
         {"role", "user"}}}},
      {"model", kOcrModel},
      {"stream", false},
      {"temperature", 0.1}};
  auto http = net::json_request("POST",
                                where.vertex_base + "/v1beta1/projects/" + *project +
                                    "/locations/global/endpoints/openapi/chat/completions",
                                body.dump());
  http.headers.push_back({"Authorization", "Bearer " + token});
  auto opened = net::HttpClient(net::ClientOptions{.timeout = std::chrono::milliseconds(0)}).open(std::move(http));
  if (!opened) return std::unexpected("OCR request failed: " + opened.error().message);
  const int status = opened->status();
  auto answer = opened->read_all();
  if (!answer) return std::unexpected("Failed to read OCR response: " + answer.error().message);
  if (status < 200 || status > 299) {
    *answer = net::hide_secret(std::move(*answer), token);
    ocr_log()->error("OCR API error {}: {}", embed::status_text(status), *answer);
    return std::unexpected("OCR API error (" + embed::status_text(status) + "): " + *answer);
  }
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(*answer);
  } catch (const nlohmann::json::parse_error&) {
    return std::unexpected("Invalid OCR response JSON: " + base::not_understood_text(status, *answer));
  }
  std::string text;
  if (parsed.is_object() && parsed.contains("choices") && parsed["choices"].is_array() && !parsed["choices"].empty()) {
    const auto& first = parsed["choices"][0];
    if (first.is_object() && first.contains("message") && first["message"].is_object()) {
      const auto& message = first["message"];
      if (message.contains("content") && message["content"].is_string()) text = message["content"].get<std::string>();
    }
  }
  if (text.empty()) return std::unexpected(std::string(kEmptyText));
  const auto usage_json = parsed.value("usage", nlohmann::json());
  const auto prompt_tokens = token_count(usage_json, "prompt_tokens");
  const auto completion_tokens = token_count(usage_json, "completion_tokens");

  auto record = usage::UsageRecord::create();
  record.model = std::string(kOcrModel);
  record.source = "ocr";
  record.input_tokens = prompt_tokens;
  record.output_tokens = completion_tokens;
  usage::record_usage_event("", usage::priced(record));
  if (auto credentials = billing::vertex_billing_key(state)) {
    billing::VertexUsageReport report;
    report.model = std::string(kOcrModel);
    report.input_tokens = prompt_tokens;
    report.output_tokens = completion_tokens;
    report.endpoint = "/vertex/ocr";
    runtime::spawn([report = std::move(report), credentials = std::move(*credentials)]() mutable {
      billing::vertex_billing_report(std::move(report), credentials);
    }, "ocr billing report");
  }
  write_activity(app, "deepseek-ocr", "DeepSeek OCR / Vertex AI",
                 "OCR " + format + " ↑" + std::to_string(prompt_tokens) + " ↓" + std::to_string(completion_tokens) +
                     " tok — " + std::to_string(text.size()) + " chars extracted",
                 std::string(kOcrModel), text);
  ocr_log()->info("OCR: extracted {} chars", text.size());
  return text;
}

}  // namespace kestrune::commands::media
