#include "providers/anthropic/agent.h"

#include <chrono>
#include <set>

#include "base/logger.h"
#include "model_catalogue/catalogue.h"
#include "net/http_client.h"
#include "providers/anthropic/conversion.h"
#include "providers/anthropic/stream_reader.h"
#include "providers/http_failure.h"
#include "providers/tool_images.h"
#include "providers/wire_text.h"
#include "tool_text_gen/request_rules.h"

namespace kestrune::providers::anthropic::agent {
namespace {

using namespace std::chrono_literals;

constexpr auto kTimeout = 600s;

auto logger() { return base::logger_for("kestrune_lib::providers::anthropic::agent"); }

struct Totals {
  std::uint64_t input = 0;
  std::uint64_t output = 0;
  std::uint64_t cache_write = 0;
  std::uint64_t cache_read = 0;
};

double run_cost(const std::string& model, const Totals& totals) {
  return price_tokens(model, totals.input, totals.output, totals.cache_read, totals.cache_write);
}

ProviderError failed(ProviderError error, const std::string& model, const Totals& totals) {
  if (totals.input + totals.output + totals.cache_read + totals.cache_write > 0) {
    error.spent = SpentUsage{totals.input + totals.cache_write + totals.cache_read, totals.output,
                             run_cost(model, totals)};
  }
  return error;
}

}  // namespace

AgentLoopOutcome run(AgentLoopRequest request, const std::string& api_key, const std::string& base_url) {
  if (api_key.empty()) return std::unexpected(ProviderError::missing_key("ANTHROPIC_API_KEY"));
  // This road serves DeepSeek's Messages interface too; its errors name the service that answers.
  // A stored choice of a model either retired goes out as the one it names in its place.
  const std::string service(messages_service(request.model, base_url));
  const std::string api_error = service + " API error";
  const bool deepseek = request.model.starts_with("deepseek-");
  const auto provider = deepseek ? model_catalogue::Provider::deepseek : model_catalogue::Provider::anthropic;
  const std::string stored = std::move(request.model);
  request.model = model_catalogue::current_id(provider, stored);
  const bool no_thinking = request.no_thinking || text_gen::asks_no_thinking(provider, stored, request.model);
  const auto run_http = run_client(request.control);
  const net::HttpClient& client = *run_http;

  const nlohmann::json system = nlohmann::json::array(
      {{{"type", "text"}, {"text", request.system_prompt}, {"cache_control", {{"type", "ephemeral"}}}}});
  nlohmann::json first_content;
  if (const auto* text = std::get_if<std::string>(&request.prompt)) {
    first_content = *text;
  } else {
    first_content = anthropic_prompt_blocks(std::get<std::vector<PromptBlock>>(request.prompt));
  }
  std::vector<nlohmann::json> messages{{{"role", "user"}, {"content", std::move(first_content)}}};
  std::optional<nlohmann::json> tools;
  if (!request.tools.empty()) tools = anthropic_tool_defs(request.tools);
  const bool with_skills = !request.skills.empty();
  const bool adaptive_thinking = text_gen::takes_adaptive_thinking(request.model);
  const bool whole_history = text_gen::binds_thinking_to_history(request.model);
  auto [auth_name, auth_value] = anthropic_auth_header(base_url, api_key);

  Totals totals;
  std::string final_text;
  std::optional<std::string> container_id;
  std::uint64_t turns = 0;
  std::string stop_reason = "end_turn";
  // The blocks sent back so far that a later result may answer (the container's tool calls).
  std::set<std::string> sent_ids;
  const auto send_back = [&](AssembledTurn& assembled) {
    sent_ids.insert(assembled.block_ids.begin(), assembled.block_ids.end());
    messages.push_back({{"role", "assistant"}, {"content", std::move(assembled.content)}});
  };

  while (turns < request.max_iterations) {
    ++turns;
    nlohmann::json body = {{"model", request.model},
                           {"max_tokens", request.max_tokens},
                           {"stream", true},
                           {"system", system},
                           {"messages", whole_history ? nlohmann::json(messages)
                                                          : nlohmann::json(anthropic_history_window(messages))}};
    if (adaptive_thinking) body["thinking"] = {{"type", "adaptive"}};
    // DeepSeek's form of the setting (https://api-docs.deepseek.com/guides/thinking_mode).
    if (no_thinking) body["thinking"] = {{"type", "disabled"}};
    if (tools || with_skills) {
      auto list = tools.value_or(nlohmann::json::array());
      if (with_skills) list.insert(list.begin(), code_execution_tool());
      body["tools"] = std::move(list);
    }
    if (with_skills) {
      nlohmann::json container = {{"skills", anthropic_skill_entries(request.skills)}};
      if (container_id) container["id"] = *container_id;
      body["container"] = std::move(container);
    }
    const std::string body_text = body.dump();

    std::optional<StreamedTurn> turn;
    ProviderError last_error;
    for (std::uint32_t attempt = 1; attempt <= 3 && !turn; ++attempt) {
      if (request.control.stopped()) return std::unexpected(failed(stopped_error(), request.model, totals));
      net::Headers headers{{auth_name, auth_value}, {"anthropic-version", "2023-06-01"}};
      if (with_skills) headers.push_back({"anthropic-beta", std::string(kSkillsBeta)});
      auto response = client.open(json_post(base_url + "/v1/messages", std::move(headers), body_text, kTimeout,
                                            request.control));
      if (!response) {
        last_error = ProviderError::network(service + " request failed: " + transport_text(response.error()));
      } else if (response->status() < 200 || response->status() > 299) {
        // Every status is re-sent alike, at the loop's own pace: no retry header is read.
        last_error = status_failure(api_error, *response, api_key);
      } else if (is_html_answer(*response)) {
        return std::unexpected(failed(ProviderError::parse(service +
                                                               " API answered with a web page, not an event stream"),
                                      request.model, totals));
      } else {
        auto streamed = read_message_stream(*response);
        if (streamed) {
          turn = std::move(*streamed);
          break;
        }
        last_error = ProviderError::network(hide_secret(std::move(streamed.error()), api_key));
      }
      if (request.control.stopped()) return std::unexpected(failed(stopped_error(), request.model, totals));
      logger()->warn("[anthropic/agent] request failed (attempt {}): {}", attempt, last_error.message);
      if (attempt < 3 && !wait_to_resend(request, attempt + 1, 3, std::chrono::seconds(3 * attempt))) {
        return std::unexpected(failed(stopped_error(), request.model, totals));
      }
    }
    if (!turn) {
      // A refusal met on every attempt is the service's answer and ends the run as it stands;
      // anything else is summed up as a network failure.
      if (last_error.kind == ProviderError::Kind::Other) {
        return std::unexpected(failed(std::move(last_error), request.model, totals));
      }
      return std::unexpected(failed(ProviderError::network(service + " API failed after retries: " + last_error.message),
                                    request.model, totals));
    }

    totals.input += turn->input_tokens;
    totals.output += turn->output_tokens;
    totals.cache_write += turn->cache_creation_input_tokens;
    totals.cache_read += turn->cache_read_input_tokens;
    notify(request, &AgentCallbacks::on_usage, turns, turn->input_tokens, turn->output_tokens);
    if (turn->container_id) container_id = turn->container_id;
    logger()->info("[anthropic/agent] in={} out={} cache_read={} cache_write={} stop={}", turn->input_tokens,
                   turn->output_tokens, turn->cache_read_input_tokens, turn->cache_creation_input_tokens,
                   turn->stop_reason);

    auto assembled = assemble_turn(*turn, request, sent_ids);
    if (!assembled.texts.empty()) {
      final_text.clear();
      for (std::size_t i = 0; i < assembled.texts.size(); ++i) {
        if (i > 0) final_text += '\n';
        final_text += assembled.texts[i];
      }
    }
    if (turn->stop_reason == "pause_turn") {
      // A paused turn with nothing to send back is continued from the conversation as it stands.
      if (!assembled.content.empty()) send_back(assembled);
      continue;
    }
    stop_reason = turn->stop_reason;
    // A call cut short by max_tokens was never assembled, so a turn left without calls ends the
    // run with its reason.
    if (assembled.tool_calls.empty() || turn->stop_reason == "end_turn") break;

    send_back(assembled);
    auto results = nlohmann::json::array();
    for (const auto& call : assembled.tool_calls) {
      if (request.control.stopped()) return std::unexpected(failed(stopped_error(), request.model, totals));
      notify(request, &AgentCallbacks::on_tool_call, call);
      auto outcome = run_tool_call(request, call);
      // The model gets a long text cut as the other loops cut it (a local MCP server's answer
      // may run to megabytes); the caller is told the whole text.
      if (outcome) {
        auto output = take_tool_images(*outcome);
        notify(request, &AgentCallbacks::on_tool_result, call.id, output.text);
        output.text = truncate_tool_result(output.text);
        // DeepSeek's Messages endpoint takes no images: there an image stays its short line.
        if (deepseek) output.images.clear();
        results.push_back(
            {{"type", "tool_result"}, {"tool_use_id", call.id}, {"content", anthropic_tool_result_content(output)}});
      } else {
        results.push_back({{"type", "tool_result"},
                           {"tool_use_id", call.id},
                           {"content", truncate_tool_result(outcome.error())},
                           {"is_error", true}});
        notify(request, &AgentCallbacks::on_tool_result, call.id, outcome.error());
      }
    }
    messages.push_back({{"role", "user"}, {"content", std::move(results)}});
  }

  AgentLoopResult result;
  result.text = std::move(final_text);
  result.cost_usd = run_cost(request.model, totals);
  result.input_tokens = totals.input + totals.cache_write + totals.cache_read;
  result.output_tokens = totals.output;
  result.iterations = turns;
  result.stop_reason = std::move(stop_reason);
  return result;
}

}  // namespace kestrune::providers::anthropic::agent
