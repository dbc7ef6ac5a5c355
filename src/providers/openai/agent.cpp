#include "providers/openai/agent.h"

#include <chrono>

#include "base/logger.h"
#include "model_catalogue/catalogue.h"
#include "net/api_origin.h"
#include "net/http_client.h"
#include "net/sse_lines.h"
#include "providers/http_failure.h"
#include "providers/openai/response_events.h"
#include "providers/tool_images.h"
#include "providers/tool_limits.h"
#include "providers/tool_schema.h"
#include "providers/wire_text.h"

namespace kestrune::providers::openai::agent {
namespace {

using namespace std::chrono_literals;

auto logger() { return base::logger_for("kestrune_lib::providers::openai::agent"); }

// What one attempt came to: the completed response, or its error and whether a re-send can help.
struct AttemptOutcome {
  std::optional<nlohmann::json> response;
  AttemptFailure failure;
};

// The reason an incomplete response gives, in the Messages interface's words.
std::string incomplete_reason(const nlohmann::json& response) {
  std::string reason = response.contains("incomplete_details") ? text_member(response["incomplete_details"], "reason") : "";
  if (reason == "max_output_tokens") return "max_tokens";
  if (reason == "content_filter") return "refusal";
  return reason.empty() ? "incomplete" : reason;
}

AttemptOutcome attempt_once(const net::HttpClient& client, const std::string& url, const std::string& api_key,
                            const std::string& body, const RunControl& control) {
  const auto network = [](std::string message) { return AttemptOutcome{{}, {ProviderError::network(std::move(message)), true}}; };
  auto response = client.open(json_post(url, {{"Authorization", "Bearer " + api_key}}, body, 600s, control));
  if (!response) return network("OpenAI request failed: " + transport_text(response.error()));
  // Every status is re-sent alike, 400, 401 and 429 included.
  if (response->status() < 200 || response->status() > 299) {
    return {{}, {status_failure("OpenAI API error", *response, api_key), true}};
  }
  if (is_html_answer(*response)) {
    return {{}, {ProviderError::parse("OpenAI API answered with a web page, not an event stream"), false}};
  }
  ResponseEventReader events;
  auto read = net::read_data_lines(*response, [&](std::string&& payload) { events.handle_payload(payload); });
  if (!read) return network("Stream error: " + transport_text(read.error()));
  std::optional<nlohmann::json> completed = events.completed();
  if (!completed) {
    if (events.stream_error()) return network("Stream error: " + hide_secret(*events.stream_error(), api_key));
    return {{}, {ProviderError::parse("OpenAI stream ended without response.completed event"), true}};
  }
  // A completed event must carry a completed or incomplete response; anything else is a failed turn.
  const std::string status = completed->is_object() ? text_member(*completed, "status") : "";
  if (!status.empty() && status != "completed" && status != "incomplete") {
    return network("OpenAI response ended with status " + status);
  }
  return {std::move(completed), {}};
}

}  // namespace

std::vector<nlohmann::json> to_response_tools(const std::vector<ToolDef>& tools) {
  std::vector<nlohmann::json> out;
  for (const auto& tool : tools) {
    out.push_back({{"description", tool.description},
                   {"name", tool.name},
                   {"parameters", tool_schema::for_openai(tool_schema::or_no_parameters(tool.parameters))},
                   {"type", "function"}});
  }
  return out;
}

AgentLoopOutcome run(AgentLoopRequest request, const std::string& api_key, const std::string& base_url) {
  if (api_key.empty()) return std::unexpected(ProviderError::missing_key("OPENAI_API_KEY"));
  if (auto refused = over_tool_limit("OpenAI", kOpenAiMostTools, request.tools)) return std::unexpected(*refused);
  // A stored choice of a model OpenAI shut down goes out as the one it names in its place.
  request.model = model_catalogue::current_id(model_catalogue::Provider::openai, request.model);
  const auto run_http = run_client(request.control);
  const net::HttpClient& client = *run_http;
  const auto tools = to_response_tools(request.tools);
  const bool codex = request.model.find("codex") != std::string::npos;
  auto input = nlohmann::json::array({{{"content", request.system_prompt}, {"role", "system"}},
                                      {{"content", joined_prompt_text(request.prompt)}, {"role", "user"}}});
  std::uint64_t input_total = 0;
  std::uint64_t output_total = 0;
  std::string final_text;
  std::uint64_t turns = 0;
  std::string stop_reason = "end_turn";
  bool calls_pending = false;
  const auto failed = [&](ProviderError error) {
    if (input_total + output_total > 0) {
      error.spent = SpentUsage{input_total, output_total, price_tokens(request.model, input_total, output_total)};
    }
    return std::unexpected(std::move(error));
  };

  while (turns < request.max_iterations) {
    ++turns;
    nlohmann::json body = {{"input", input},
                           {"max_output_tokens", request.max_tokens},
                           {"model", request.model},
                           {"store", true},
                           {"stream", true}};
    if (!tools.empty()) {
      body["parallel_tool_calls"] = true;
      body["tools"] = tools;
    }
    if (codex) body["reasoning"] = {{"effort", "medium"}};
    const std::string body_text = body.dump();
    logger()->info("[openai/agent] iteration={} input_items={} body_size={}KB", turns - 1, input.size(),
                   body_text.size() / 1024);

    std::optional<nlohmann::json> response;
    ProviderError last_error;
    for (std::uint32_t attempt = 1; attempt <= 3 && !response; ++attempt) {
      if (request.control.stopped()) return failed(stopped_error());
      auto outcome = attempt_once(client, net::api_origin(base_url) + "/v1/responses", api_key, body_text,
                                  request.control);
      if (outcome.response) {
        response = std::move(outcome.response);
        break;
      }
      if (request.control.stopped()) return failed(stopped_error());
      if (!outcome.failure.retry) return failed(std::move(outcome.failure.error));
      last_error = std::move(outcome.failure.error);
      logger()->warn("[openai/agent] request failed (attempt {}): {}", attempt, last_error.display());
      if (attempt < 3 && !wait_to_resend(request, attempt + 1, 3, std::chrono::seconds(3 * attempt))) {
        return failed(stopped_error());
      }
    }
    if (!response) {
      // A refusal met on every attempt is the service's answer and ends the run as it stands;
      // anything else is a network failure holding the last attempt's text with its kind prefix.
      if (last_error.kind == ProviderError::Kind::Other) return failed(std::move(last_error));
      return failed(ProviderError::network("OpenAI API failed after retries: " + last_error.display()));
    }
    stop_reason = text_member(*response, "status") == "incomplete" ? incomplete_reason(*response) : "end_turn";

    const nlohmann::json usage = response->is_object() ? response->value("usage", nlohmann::json()) : nlohmann::json();
    const auto first_count = [&](std::string_view a, std::string_view b) {
      if (usage.is_object() && usage.contains(a) && usage[std::string(a)].is_number_unsigned()) return count_member(usage, a);
      return count_member(usage, b);
    };
    std::uint64_t turn_input = first_count("prompt_tokens", "input_tokens");
    std::uint64_t turn_output = first_count("completion_tokens", "output_tokens");
    input_total += turn_input;
    output_total += turn_output;
    notify(request, &AgentCallbacks::on_usage, turns, turn_input, turn_output);
    const nlohmann::json output = response->is_object() && response->contains("output") && (*response)["output"].is_array()
                                      ? (*response)["output"]
                                      : nlohmann::json::array();
    logger()->info("[openai/agent] input={} output={} total={} output_items={}", turn_input, turn_output,
                   count_member(usage, "total_tokens"), output.size());

    std::vector<std::string> texts;
    std::vector<ToolCall> calls;
    for (const auto& item : output) {
      std::string type = text_member(item, "type");
      if (type == "message" && item.contains("content") && item["content"].is_array()) {
        for (const auto& part : item["content"]) {
          if (text_member(part, "type") == "output_text" && part.contains("text") && part["text"].is_string()) {
            texts.push_back(part["text"].get<std::string>());
            notify(request, &AgentCallbacks::on_text, texts.back());
          } else if (text_member(part, "type") == "refusal") {
            texts.push_back(text_member(part, "refusal"));
            notify(request, &AgentCallbacks::on_text, texts.back());
            stop_reason = "refusal";
          }
        }
      } else if (type == "function_call") {
        std::string arguments_text = text_member(item, "arguments", "{}");
        auto arguments = nlohmann::json::parse(arguments_text, nullptr, false);
        if (arguments.is_discarded()) arguments = nlohmann::json::object();
        calls.push_back(
            {text_member(item, "call_id"), text_member(item, "name"), std::move(arguments), std::move(arguments_text)});
      }
    }
    if (!texts.empty()) {
      final_text.clear();
      for (std::size_t i = 0; i < texts.size(); ++i) final_text += (i ? "\n" : "") + texts[i];
    }
    calls_pending = !calls.empty();
    // Calls of a response cut short may be unfinished; they do not run.
    if (calls.empty() || stop_reason != "end_turn") break;
    for (const auto& item : output) input.push_back(item);
    std::vector<ToolImage> images;
    for (const auto& call : calls) {
      if (request.control.stopped()) return failed(stopped_error());
      notify(request, &AgentCallbacks::on_tool_call, call);
      auto outcome = run_tool_call(request, call);
      auto taken = take_tool_images(outcome ? *outcome : "Error: " + outcome.error());
      notify(request, &AgentCallbacks::on_tool_result, call.id, outcome ? taken.text : outcome.error());
      input.push_back(
          {{"call_id", call.id}, {"output", truncate_tool_result(taken.text)}, {"type", "function_call_output"}});
      for (auto& image : taken.images) images.push_back(std::move(image));
    }
    if (!images.empty()) input.push_back(responses_image_message(images));
  }

  AgentLoopResult result;
  result.text = std::move(final_text);
  result.cost_usd = price_tokens(request.model, input_total, output_total);
  result.input_tokens = input_total;
  result.output_tokens = output_total;
  result.iterations = turns;
  result.stop_reason = calls_pending && stop_reason == "end_turn" ? "tool_use" : std::move(stop_reason);
  return result;
}

}  // namespace kestrune::providers::openai::agent
