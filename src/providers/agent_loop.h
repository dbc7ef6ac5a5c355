#pragma once
// What the five provider agent loops share: the request of one run, the hooks through which it
// reports progress, the tool runner through which every tool call goes back to the caller, the
// result and the key table. Every loop takes (request, key, base URL) and gives a result or a
// ProviderError.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/provider_error.h"
#include "providers/run_control.h"
#include "providers/skill_ref.h"

namespace kestrune::providers {

struct PromptBlock {
  std::string text;
  bool cache = false;  // the Anthropic loop marks the block for prompt caching
};

// The first user message: one text, or separate text blocks.
struct PromptContent : std::variant<std::string, std::vector<PromptBlock>> {
  using variant::variant;
};

// The text of the prompt, blocks joined with a blank line.
std::string joined_prompt_text(const PromptContent& prompt);

struct ToolDef {
  std::string name;
  std::string description;
  nlohmann::json parameters;  // the JSON-Schema object of the tool's input
  // The schema is one an outside server wrote (a local MCP tool's input schema), in full JSON
  // Schema, rather than one of the catalogue's own: a provider that reads a narrower subset by
  // default is given it in its JSON-Schema form.
  bool json_schema = false;
  // Where the tool comes from, as the user knows it ("MCP server 'memory'"); a refusal of a
  // tool list over a service's limit counts the tools by it. Empty: the caller's own tools.
  std::string group;
};

struct ToolCall {
  std::string id;  // the provider's call id; the function name where the provider has none
  std::string name;
  nlohmann::json input;
  // The argument text as the model sent it, where the provider sends text; empty otherwise.
  std::string input_text;
};

// Runs one tool call of the model: the success text or the error text. Called from the run's
// thread, one call at a time; it may be shared by runs on other threads.
using ToolRunner = std::function<std::expected<std::string, std::string>(std::string name, nlohmann::json input)>;
// The same with the call's argument text beside its parsed form: the model's own text where the
// provider sent one that parses to the input, else the input's JSON.
using ToolTextRunner = std::function<std::expected<std::string, std::string>(std::string name, nlohmann::json input,
                                                                             std::string input_text)>;

// Progress hooks; an empty member is not called.
struct AgentCallbacks {
  std::function<void(const ToolCall&)> on_tool_call;
  std::function<void(const std::string& call_id, const std::string& text)> on_tool_result;
  std::function<void(const std::string& text)> on_text;
  std::function<void(const std::string& file_id)> on_file;
  std::function<void(std::uint64_t turn, std::uint64_t input_tokens, std::uint64_t output_tokens)> on_usage;
  // A request failed and is about to be sent again, as attempt `attempt` of `attempts`, after
  // `wait`: called as the wait begins, so a page can say so while nothing else arrives.
  std::function<void(std::uint32_t attempt, std::uint32_t attempts, std::chrono::milliseconds wait)> on_retry;
};

struct AgentLoopRequest {
  PromptContent prompt;
  std::optional<AgentCallbacks> callbacks;
  std::string model;
  // The caller already sent a stored choice of a model that took no thinking to its replacement,
  // which thinks unless asked not to: the loop asks it not to.
  bool no_thinking = false;
  std::string system_prompt;
  std::vector<ToolDef> tools;
  std::vector<SkillRef> skills;
  ToolRunner tool_runner;
  // When set, the loops that read an argument text run their calls through it instead.
  ToolTextRunner tool_text_runner;
  std::uint64_t max_iterations = 0;
  std::uint32_t max_tokens = 0;
  // The caller stops a run through this token; the run then answers Cancelled at its next
  // request, wait or tool call, having sent nothing more.
  RunControl control;
};

struct AgentLoopResult {
  std::string text;
  std::vector<std::string> citations;
  double cost_usd = 0;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t iterations = 0;
  // Why the last turn ended, in the Messages interface's words: "end_turn", "max_tokens" (the
  // answer was cut short), "refusal", ...; the other providers' reasons are mapped onto these.
  std::string stop_reason = "end_turn";
};

using AgentLoopOutcome = std::expected<AgentLoopResult, ProviderError>;

// Keys and base URLs lent to the dispatcher for a run; an empty text means not configured. Base
// URLs carry no trailing "/".
struct ProviderKeys {
  std::string anthropic_key;
  std::string anthropic_base_url;
  std::string openai_key;
  std::string openai_base_url;
  std::string xai_key;
  std::string xai_base_url;
  std::string gemini_key;
  std::string gemini_base_url;
  std::string vertex_key;
  std::string vertex_base_url;
  std::string deepseek_key;
};

// Runs `call` through the request's text runner when it has one, else through its runner.
std::expected<std::string, std::string> run_tool_call(const AgentLoopRequest& request, const ToolCall& call);

// Between two attempts of one request: tells the caller that attempt `next` of `attempts` follows,
// then waits `wait`; false when the run was stopped before or during the wait.
bool wait_to_resend(const AgentLoopRequest& request, std::uint32_t next, std::uint32_t attempts,
                    std::chrono::milliseconds wait);

// Calls the hook when the request has it.
template <class Member, class... Args>
void notify(const AgentLoopRequest& request, Member member, Args&&... args) {
  if (request.callbacks && (*request.callbacks).*member) ((*request.callbacks).*member)(std::forward<Args>(args)...);
}

}  // namespace kestrune::providers
