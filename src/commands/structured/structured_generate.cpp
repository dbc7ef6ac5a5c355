/*
 * Turns one prompt into parsed JSON by one of two roads, chosen by whether the state yields an
 * active Trellion client. The managed road builds the system text and prompt itself, sends a chat
 * and cuts the JSON out of the reply; the direct road picks the user's key by provider and leaves
 * prompt, schema and parsing to the toolkit. Both record the token usage of a successful answer
 * and return the same response type. A failure on the chosen road is returned as it is, with no
 * second try on the other.
 */
#include "commands/structured/structured_generate.h"

#include <algorithm>

#include "base/http_reason.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"
#include "state/accessors.h"
#include "tool_error/tool_error.h"
#include "tool_structured_output/structured_output.h"
#include "trellion/sdk/chat.h"

namespace kestrune::commands::structured {
namespace {

using nlohmann::json;
namespace sdk = ::trellion::sdk;
namespace so = ::tool_structured_output;

constexpr std::string_view kFence = "```";

// Returns a view into the argument, so the text must outlive it. Text of white space alone gives
// an empty view.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The parser throws on bad or empty input; the exception stops here and becomes an error text, so
// callers can try one reading after another.
std::expected<json, std::string> parse_json(std::string_view text) {
  try {
    return json::parse(text);
  } catch (const json::exception&) {
    return std::unexpected(base::answer_not_understood(text));
  }
}

// The managed road passes the cost its reply's metadata reports, the direct road 0; either way the
// record goes through usage::priced before it is stored.
void record_structured_usage(const std::string& model, std::uint32_t input, std::uint32_t output,
                             std::int64_t cost_ticks) {
  usage::UsageRecord record = usage::UsageRecord::create();
  record.model = model;
  record.source = "structured";
  record.input_tokens = input;
  record.output_tokens = output;
  record.cost_ticks = cost_ticks;
  usage::record_usage_event("", usage::priced(record));
}

// Negative counts become 0 before the cast; a reported -1 would otherwise turn into 4294967295.
std::uint32_t tokens(std::int32_t reported) { return static_cast<std::uint32_t>(std::max(reported, 0)); }

std::expected<StructuredResponse, std::string> managed_road(const StructuredRequest& request,
                                                            const sdk::TrellionClient& client) {
  sdk::ServiceChatRequest body;
  body.model = request.model ? *request.model : default_managed_model(request.provider);
  std::string prompt = request.prompt;
  // Placeholders are filled in only when params are given; without them the prompt goes out
  // exactly as written.
  if (request.params) prompt = so::fill_template_params(std::move(prompt), *request.params);
  body.messages = {sdk::ServiceChatMessage::system(structured_system_text(request)),
                   sdk::ServiceChatMessage::user(std::move(prompt))};
  if (request.temperature) body.temperature = static_cast<double>(*request.temperature);
  if (request.max_tokens) {
    // The limit is capped before it is narrowed to a signed number: 3000000000 becomes 2147483647
    // instead of a negative value.
    body.max_tokens = static_cast<std::int32_t>(std::min<std::uint32_t>(*request.max_tokens, INT32_MAX));
  }
  auto replied = sdk::chat(client, body);
  if (!replied) return std::unexpected("Trellion AI error: " + replied.error().text());
  const sdk::ChatResponse& response = replied->reply;
  auto content = extract_structured_json(sdk::chat_response_text(response));
  if (!content) return std::unexpected(content.error());
  StructuredResponse answer;
  answer.content = std::move(*content);
  // The model reported and recorded is the one the reply names, which may differ from the one
  // asked for. A reply without usage leaves both token counts at 0.
  answer.model = response.model;
  if (response.usage) {
    answer.input_tokens = tokens(response.usage->input_tokens);
    answer.output_tokens = tokens(response.usage->output_tokens);
  }
  record_structured_usage(answer.model, answer.input_tokens, answer.output_tokens, replied->meta.cost_ticks);
  return answer;
}

std::expected<StructuredResponse, std::string> direct_road(const StructuredRequest& request,
                                                           const state::AppState& state) {
  so::StructuredOutputInput input;
  // Names are matched exactly, and "google" is another name for "gemini". An unknown provider is
  // refused here, while the managed road would give it the default model.
  if (request.provider == "xai") {
    input.provider = "xai";
    input.api_key = state.xai_api_key->get();
  } else if (request.provider == "openai") {
    input.provider = "openai";
    input.api_key = state.openai_api_key->get();
  } else if (request.provider == "gemini" || request.provider == "google") {
    input.provider = "gemini";
    input.api_key = state.gemini_api_key->get();
  } else {
    return std::unexpected("Unknown structured output provider: " + request.provider);
  }
  input.text = request.prompt;
  input.model = request.model;
  input.schema_name = request.schema_name;
  input.template_name = request.template_name;
  input.temperature = request.temperature;
  input.max_tokens = request.max_tokens;
  input.schema = request.schema;
  input.variables = request.params;
  auto output = so::StructuredOutputTool::execute(input);
  if (!output) {
    // Message and cause are joined as "message: cause" and then wrapped as a tool failure for
    // display.
    std::string text = output.error().message;
    if (output.error().cause) text += ": " + *output.error().cause;
    return std::unexpected(tool_error::ToolError::execution_failed(std::move(text)).display());
  }
  // Recorded before the return below, which moves the model name out of the output.
  record_structured_usage(output->model, output->input_tokens, output->output_tokens, 0);
  // Filled by position, so the order must follow the fields of StructuredResponse.
  return StructuredResponse{std::move(output->data), output->input_tokens, output->output_tokens,
                            std::move(output->model)};
}

}  // namespace

std::string default_managed_model(std::string_view provider) {
  if (provider == "openai") return "gpt-4.1-mini";
  if (provider == "gemini" || provider == "google") return "gemini-2.5-flash";
  // Covers "xai" and every provider name not matched above.
  return "grok-4-1-fast-non-reasoning";
}

std::string structured_system_text(const StructuredRequest& request) {
  if (!request.schema) return "Respond with valid JSON only. No markdown fences or extra text.";
  // A schema without a name is called "response". The whole schema is written into the prompt, so
  // a large one adds to the input tokens.
  return "You must respond with valid JSON matching this schema (name: \"" + request.schema_name.value_or("response") +
         "\"):\n" + request.schema->dump() + "\n\nRespond ONLY with the JSON object, no markdown fences or extra text.";
}

// A reply of three backticks, json, a line break, {"a":1}, a line break and three backticks fails
// as a whole. It then loses 7 characters in front and 3 at the end, and the rest parses because
// the parser skips the line breaks.
std::expected<json, std::string> extract_structured_json(const std::string& reply) {
  const std::string_view whole = trimmed(reply);
  // Any JSON value is accepted, not only an object: the reply 42 passes.
  if (auto parsed = parse_json(whole)) return parsed;
  std::string_view inner = whole;
  bool opened = true;
  // The longer opening is tested first; otherwise the word json would stay in front of the content
  // and break the second parse.
  if (inner.size() >= 7 && inner.starts_with(kFence) && inner.substr(3, 4) == "json") {
    inner.remove_prefix(7);
  } else if (inner.starts_with(kFence)) {
    inner.remove_prefix(3);
  } else {
    opened = false;
  }
  // The closing fence is looked for in what is left after the opening one, so a reply of just
  // three backticks does not count as both.
  const bool closed = opened && inner.size() > 2 && inner.ends_with(kFence);
  if (closed) inner.remove_suffix(3);
  // Without a complete fence the whole text is parsed again, which brings back the error text the
  // first try dropped.
  auto second = parse_json(closed ? inner : whole);
  if (!second) return std::unexpected("Failed to parse structured JSON response: " + second.error() + "\nRaw: " + reply);
  return second;
}

std::expected<StructuredResponse, std::string> structured_generate(const StructuredRequest& request,
                                                                   const state::AppState& state) {
  if (auto client = state::active_trellion_client(state)) return managed_road(request, *client);
  return direct_road(request, state);
}

}  // namespace kestrune::commands::structured
