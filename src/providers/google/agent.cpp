#include "providers/google/agent.h"

#include <chrono>

#include "base/logger.h"
#include "base/utf8.h"
#include "net/http_client.h"
#include "net/sse.h"
#include "providers/http_failure.h"
#include "providers/google/native.h"
#include "providers/google/request_body.h"
#include "providers/google/service_rules.h"
#include "providers/google/stray_lines.h"
#include "providers/google/stream_payload.h"
#include "providers/tool_images.h"
#include "providers/tool_limits.h"
#include "providers/wire_text.h"

namespace kestrune::providers::google::agent {
namespace {

using namespace std::chrono_literals;

auto logger() { return base::logger_for("kestrune_lib::providers::google::agent"); }

// Enough of a body that is no event stream to read the error object it may be.
constexpr std::size_t kHeadBytes = 64 * 1024;

// The run's cache lives this long at the provider, and its lifetime is set again once half of it
// has passed, so that a run which outlasts it (long tool calls, a user's approvals) keeps it.
constexpr std::uint64_t kCacheSeconds = 600;
constexpr auto kCacheRenewal = std::chrono::seconds(kCacheSeconds / 2);

// One failed attempt; `cache_gone` when the refusal says the cache the request named is no more.
struct TurnFailure {
  AttemptFailure failure;
  bool cache_gone = false;
};

std::expected<TurnResponse, TurnFailure> attempt_once(const net::HttpClient& client, const std::string& url,
                                                      const std::pair<std::string, std::string>& key_header,
                                                      const std::string& api_key, const std::string& body,
                                                      bool cached, const RunControl& control) {
  const auto network = [](std::string message) {
    return std::unexpected(TurnFailure{{ProviderError::network(std::move(message)), true}});
  };
  auto response = client.open(json_post(url, {{key_header.first, key_header.second}}, body, 600s, control));
  if (!response) return network("Gemini request failed: " + transport_text(response.error()));
  // Every status is re-sent alike: none ends the run at once, none is a rate limit.
  if (response->status() < 200 || response->status() > 299) {
    const std::string said = error_body(*response);
    return std::unexpected(TurnFailure{{status_failure("Gemini API error", response->status(), said, api_key), true},
                                       cached && native::says_cache_gone(response->status(), said)});
  }
  if (is_html_answer(*response)) {
    return std::unexpected(
        TurnFailure{{ProviderError::parse("Gemini API answered with a web page, not an event stream"), false}});
  }
  // Events as the provider's own clients read them: "data:" with or without its blank, data over
  // several lines joined, comments and other fields passed over, CR, LF and CRLF line ends, and a
  // last event the body ends without its blank line.
  TurnResponse turn;
  net::SseParser parser;
  StrayLines stray;  // what lies outside the events: an error object sent as plain JSON
  std::size_t events = 0;
  std::string head;  // the body's start, read again when it holds no event at all
  const auto take_events = [&] {
    while (auto event = parser.next()) {
      ++events;
      if (event->data == "[DONE]") continue;
      auto parsed = nlohmann::json::parse(base::to_utf8_lossy(event->data), nullptr, false);
      if (!parsed.is_discarded()) read_payload(parsed, turn);
    }
  };
  while (true) {
    auto chunk = response->next_chunk();
    if (!chunk) return network("Stream error: " + transport_text(chunk.error()));
    if (!*chunk) break;
    if (head.size() < kHeadBytes) head.append((*chunk)->substr(0, kHeadBytes - head.size()));
    parser.feed(**chunk);
    stray.feed(**chunk);
    take_events();
  }
  parser.feed("\n\n");
  take_events();
  stray.finish();
  const auto stray_error = stray.error_object();
  // An error object after the first events fails the stream as one sent as an event does,
  // wherever in the body it came.
  if (events > 0 && stray_error) read_payload(*stray_error, turn);
  if (turn.error) return network("Stream error: " + hide_secret(*turn.error, api_key));
  if (events == 0) {
    // A 200 that is no event stream: the provider's error object (first, or after answers of
    // the array form), or an answer of another kind.
    auto said = error_in_answer(head, {api_key});
    if (!said && stray_error) said = error_detail(stray_error->dump(), 200, {api_key});
    if (said) {
      return std::unexpected(TurnFailure{
          {{ProviderError::Kind::Other, "Gemini API error " + status_text(response->status()) + ": " + *said, {}},
           false}});
    }
    return std::unexpected(
        TurnFailure{{ProviderError::parse("Gemini API answered without an event stream"), false}});
  }
  return turn;
}

}  // namespace

AgentLoopOutcome run(AgentLoopRequest request, const std::string& api_key, const std::string& base_url) {
  if (api_key.empty()) return std::unexpected(ProviderError::missing_key("GEMINI_API_KEY"));
  if (endpoint_form(base_url) == EndpointForm::Vertex) {
    if (auto refused = over_tool_limit("Vertex AI", kVertexMostDeclarations, request.tools)) {
      return std::unexpected(*refused);
    }
  }
  request.model = current_model(request.model, base_url);
  const auto run_http = run_client(request.control);
  const net::HttpClient& client = *run_http;
  const std::string prompt_text = joined_prompt_text(request.prompt);
  // The built-in search goes beside the declarations only for a model whose documentation says it
  // takes the two together; a run without declarations keeps it (the agent has its own web-search
  // tool among them otherwise).
  const bool search = request.tools.empty() || search_beside_functions(request.model, base_url);
  const bool whole_turns = replays_model_turns(request.model);
  std::optional<std::string> cache_name;
  auto cache_set_at = request.control.now();  // when the cache's lifetime last began
  if (request.max_iterations >= 2) {
    cache_name = native::create_context_cache(client, api_key, base_url, request.model, request.system_prompt,
                                              request.tools, search, kCacheSeconds, request.control);
    if (cache_name) {
      logger()->info("[google/agent] using context cache for system prompt + {} tools", request.tools.size());
    }
  }
  // A cache that is gone takes nothing of the run with it: the turns after it carry the system
  // instruction and the tools themselves, as an uncached run's do.
  const auto drop_cache = [&](std::string_view why) {
    logger()->warn("[google/agent] context cache {} {}: the run goes on without it", *cache_name, why);
    cache_name.reset();
  };
  std::vector<nlohmann::json> contents{
      {{"role", "user"}, {"parts", nlohmann::json::array({{{"text", prompt_text}}})}}};
  const auto key_header = google_key_header(base_url, api_key);
  const std::string url = base_url + "/v1beta/models/" + request.model + ":streamGenerateContent?alt=sse";
  std::uint64_t input_total = 0;
  std::uint64_t output_total = 0;
  std::string final_text;
  std::vector<std::string> citations;
  std::uint64_t iteration = 0;
  std::uint64_t turns = 0;
  std::string stop_reason = "end_turn";
  bool calls_pending = false;
  const auto failed = [&](ProviderError error) {
    if (input_total + output_total > 0) {
      error.spent = SpentUsage{input_total, output_total, price_tokens(request.model, input_total, output_total)};
    }
    return std::unexpected(std::move(error));
  };

  while (iteration < request.max_iterations) {
    std::uint64_t i = iteration++;
    ++turns;
    if (cache_name && request.control.now() - cache_set_at >= kCacheRenewal) {
      const auto asked_at = request.control.now();
      switch (native::extend_context_cache(client, api_key, base_url, *cache_name, kCacheSeconds, request.control)) {
        case native::CacheExtension::extended: cache_set_at = asked_at; break;
        case native::CacheExtension::lost: drop_cache("lapsed"); break;
        // Kept: it lives to its old end, and should it lapse first the turn's refusal says so.
        case native::CacheExtension::failed: break;
      }
    }
    if (request.control.stopped()) return failed(stopped_error());

    std::optional<TurnResponse> turn;
    ProviderError last_error;
    // A turn refused because its cache is gone is sent again at once without it, with attempts
    // of its own; the cache is gone for good, so this happens once in a run.
    for (bool again = true; again;) {
      again = false;
      const std::string body =
          build_gemini_request(request.system_prompt, contents, request.tools, search, request.max_tokens, cache_name)
              .dump();
      logger()->info("[google/agent] iteration={} contents={} body_size={}KB", i, contents.size(), body.size() / 1024);
      for (std::uint32_t attempt = 1; attempt <= 3 && !turn; ++attempt) {
        if (request.control.stopped()) return failed(stopped_error());
        auto outcome = attempt_once(client, url, key_header, api_key, body, cache_name.has_value(), request.control);
        if (outcome) {
          turn = std::move(*outcome);
          break;
        }
        if (request.control.stopped()) return failed(stopped_error());
        if (outcome.error().cache_gone) {
          drop_cache("is gone");
          again = true;
          break;
        }
        if (!outcome.error().failure.retry) return failed(std::move(outcome.error().failure.error));
        last_error = outcome.error().failure.error;
        logger()->warn("[google/agent] request failed (attempt {}): {}", attempt, last_error.display());
        if (attempt < 3 && !wait_to_resend(request, attempt + 1, 3, std::chrono::seconds(3 * attempt))) {
          return failed(stopped_error());
        }
      }
    }
    if (!turn) {
      // A refusal met on every attempt is the service's answer and ends the run as it stands;
      // anything else is a network failure holding the last attempt's text with its kind prefix.
      if (last_error.kind == ProviderError::Kind::Other) return failed(std::move(last_error));
      return failed(ProviderError::network("Gemini API failed after retries: " + last_error.display()));
    }
    stop_reason = turn->stop_reason;

    input_total += turn->prompt_tokens;
    output_total += turn->candidate_tokens;
    notify(request, &AgentCallbacks::on_usage, turns, turn->prompt_tokens, turn->candidate_tokens);
    logger()->info("[google/agent] input={} output={} text_len={} tool_calls={} citations={}", turn->prompt_tokens,
                   turn->candidate_tokens, turn->text.size(), turn->calls.size(), turn->citations.size());
    if (!turn->text.empty()) {
      notify(request, &AgentCallbacks::on_text, turn->text);
      final_text = turn->text;
    }
    if (!turn->citations.empty()) citations = turn->citations;
    calls_pending = !turn->calls.empty();
    if (turn->calls.empty() || stop_reason != "end_turn") break;

    auto model_parts = nlohmann::json::array();
    if (whole_turns) {
      for (auto& part : turn->parts) model_parts.push_back(std::move(part));
    } else {
      if (!turn->text.empty()) model_parts.push_back({{"text", turn->text}});
      for (const auto& call : turn->calls) {
        model_parts.push_back({{"functionCall", {{"name", call.name}, {"args", call.args}}}});
      }
    }
    contents.push_back({{"role", "model"}, {"parts", std::move(model_parts)}});
    auto response_parts = nlohmann::json::array();
    auto image_parts = nlohmann::json::array();
    for (const auto& call : turn->calls) {
      if (request.control.stopped()) return failed(stopped_error());
      ToolCall tool_call{call.name, call.name, call.args};
      notify(request, &AgentCallbacks::on_tool_call, tool_call);
      auto outcome = request.tool_runner(call.name, call.args);
      auto taken = take_tool_images(outcome ? *outcome : "Error: " + outcome.error());
      notify(request, &AgentCallbacks::on_tool_result, call.name, outcome ? taken.text : outcome.error());
      nlohmann::json response = {{"name", call.name}, {"response", {{"result", truncate_tool_result(taken.text)}}}};
      // A call that came with an id is answered under it, as the model's whole turn goes back.
      if (whole_turns && !call.id.empty()) response["id"] = call.id;
      response_parts.push_back({{"functionResponse", std::move(response)}});
      for (const auto& image : taken.images) image_parts.push_back(gemini_image_part(image));
    }
    for (auto& part : image_parts) response_parts.push_back(std::move(part));
    contents.push_back({{"role", "user"}, {"parts", std::move(response_parts)}});
  }

  if (cache_name) native::delete_context_cache(client, api_key, base_url, *cache_name, request.control);
  AgentLoopResult result;
  result.text = std::move(final_text);
  result.citations = std::move(citations);
  result.cost_usd = price_tokens(request.model, input_total, output_total);
  result.input_tokens = input_total;
  result.output_tokens = output_total;
  result.iterations = turns;
  result.stop_reason = calls_pending && stop_reason == "end_turn" ? "tool_use" : std::move(stop_reason);
  return result;
}

}  // namespace kestrune::providers::google::agent
