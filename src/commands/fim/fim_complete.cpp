#include "commands/fim/fim_complete.h"

#include <cmath>
#include <mutex>

#include "base/answer_object.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"
#include "net/error_message.h"
#include "net/http_client.h"
#include "net/http_reason.h"
#include "state/accessors.h"
#include "trellion/sdk/chat.h"

namespace kestrune::commands::fim {
namespace {

using nlohmann::json;
namespace sdk = ::trellion::sdk;

std::mutex base_mutex;
std::string& base_url_cell() {
  static std::string url = "https://generativelanguage.googleapis.com";
  return url;
}

// A non-negative integer kept to its low 32 bits, else 0.
std::uint32_t token_count(const json& usage, const char* key) {
  if (!usage.is_object() || !usage.contains(key)) return 0;
  const auto& value = usage[key];
  if (value.is_number_unsigned()) return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint32_t>(value.get<std::int64_t>());
  }
  return 0;
}

struct Settled {
  std::string model;
  std::uint32_t max_tokens;
  float temperature;
  std::vector<std::string> stop;
};

std::expected<FimResponse, std::string> managed_road(const FimRequest& request, const Settled& settled,
                                                     const sdk::TrellionClient& client) {
  sdk::ServiceChatRequest body;
  body.model = settled.model;
  body.messages = {sdk::ServiceChatMessage::user("<|fim_prefix|>" + request.prefix + "<|fim_suffix|>" +
                                                 request.suffix + "<|fim_middle|>")};
  body.temperature = static_cast<double>(settled.temperature);
  body.max_tokens = static_cast<std::int32_t>(std::min<std::uint32_t>(settled.max_tokens, INT32_MAX));
  auto replied = sdk::chat(client, body);
  if (!replied) return std::unexpected("Trellion AI FIM error: " + replied.error().text());
  FimResponse answer;
  answer.completion = sdk::chat_response_text(replied->reply);
  if (replied->reply.usage) {
    answer.input_tokens = static_cast<std::uint32_t>(std::max(replied->reply.usage->input_tokens, 0));
    answer.output_tokens = static_cast<std::uint32_t>(std::max(replied->reply.usage->output_tokens, 0));
  }
  return answer;
}

std::expected<FimResponse, std::string> direct_road(const FimRequest& request, const Settled& settled,
                                                    const state::AppState& state) {
  auto key = state.gemini_api_key->get();
  if (!key) return std::unexpected("API key required for FIM completions (configure Gemini key or enable managed mode)");
  json body = {{"model", settled.model},
               {"prompt", request.prefix},
               {"suffix", request.suffix},
               {"max_tokens", settled.max_tokens},
               {"temperature", std::isfinite(settled.temperature) ? json(static_cast<double>(settled.temperature)) : json()},
               {"stop", settled.stop}};
  net::ClientOptions options;
  options.timeout = std::chrono::seconds(5);
  net::Request post;
  post.method = "POST";
  post.url = fim_base_url() + "/v1/fim/completions";
  post.headers.push_back({"Authorization", "Bearer " + *key});
  post.headers.push_back({"Content-Type", "application/json"});
  post.body = body.dump();
  auto opened = net::HttpClient(options).open(std::move(post));
  if (!opened) return std::unexpected("FIM request failed: " + opened.error().message);
  const int status = opened->status();
  auto text = opened->read_all();
  if (status < 200 || status > 299) {
    // What the provider said, never its raw body: a refused key comes back in it. A refusal that
    // cannot be read counts as empty.
    return std::unexpected("FIM API error " + std::to_string(status) + " " +
                           std::string(net::reason_phrase(status).value_or("<unknown status code>")) + ": " +
                           net::error_detail(text ? *text : std::string(), status, {*key}));
  }
  // An answer cut short is as unreadable as one that is not JSON.
  if (!text) return std::unexpected("Failed to parse FIM response: " + text.error().message);
  // JSON that is no object ("[]", "null") holds no answer: it is no empty completion.
  auto read = base::answer_object(status, *text);
  if (!read) return std::unexpected("Failed to parse FIM response: " + read.error());
  const json& reply = *read;
  FimResponse answer;
  if (reply.contains("choices") && reply["choices"].is_array() && !reply["choices"].empty()) {
    const auto& first = reply["choices"][0];
    if (first.is_object() && first.contains("text") && first["text"].is_string()) answer.completion = first["text"];
  }
  if (reply.contains("usage")) {
    answer.input_tokens = token_count(reply["usage"], "prompt_tokens");
    answer.output_tokens = token_count(reply["usage"], "completion_tokens");
  }
  return answer;
}

}  // namespace

std::string fim_base_url() {
  std::lock_guard lock(base_mutex);
  return base_url_cell();
}

void set_fim_base_url(std::string url) {
  std::lock_guard lock(base_mutex);
  base_url_cell() = std::move(url);
}

std::expected<FimResponse, std::string> fim_complete(const FimRequest& request, const state::AppState& state) {
  const Settled settled{request.model.value_or("codestral-2"), request.max_tokens.value_or(128),
                        request.temperature.value_or(0.0F), request.stop.value_or(std::vector<std::string>{"\n\n"})};
  auto client = state::active_trellion_client(state);
  auto answer = client ? managed_road(request, settled, *client) : direct_road(request, settled, state);
  if (!answer) return answer;
  usage::UsageRecord record = usage::UsageRecord::create();
  record.model = settled.model;
  record.source = "fim";
  record.input_tokens = answer->input_tokens;
  record.output_tokens = answer->output_tokens;
  usage::record_usage_event("", usage::priced(record));
  return answer;
}

}  // namespace kestrune::commands::fim
