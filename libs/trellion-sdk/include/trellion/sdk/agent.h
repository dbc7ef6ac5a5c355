#pragma once
// Agent sessions on the service: a conductor model works on a task (optionally with named
// workers) and streams its progress back as events whose types the caller interprets.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellion/sdk/call.h"
#include "trellion/sdk/sse_lines.h"
#include "trellion/sdk/wire_types.h"

namespace trellion::sdk {

// How the service manages the session's context; it interprets every member.
struct ContextConfig {
  std::optional<std::int64_t> compact_at_tokens{};
  std::optional<std::int32_t> keep_recent_tool_results{};
  std::optional<bool> clear_thinking{};
  std::optional<std::string> summarize_strategy{};
  std::optional<std::string> summarize_model{};
};
inline auto describe(records::For<ContextConfig> r) {
  return r.record("ContextConfig", r.omitted("compact_at_tokens", &ContextConfig::compact_at_tokens),
                  r.omitted("keep_recent_tool_results", &ContextConfig::keep_recent_tool_results),
                  r.omitted("clear_thinking", &ContextConfig::clear_thinking),
                  r.omitted("summarize_strategy", &ContextConfig::summarize_strategy),
                  r.omitted("summarize_model", &ContextConfig::summarize_model));
}

struct ServiceAgentWorker {
  std::string name{};
  std::optional<std::string> model{};
  std::optional<std::string> tier{};
  std::optional<std::string> description{};
};
inline auto describe(records::For<ServiceAgentWorker> r) {
  return r.record("ServiceAgentWorker", r.required("name", &ServiceAgentWorker::name),
                  r.omitted("model", &ServiceAgentWorker::model), r.omitted("tier", &ServiceAgentWorker::tier),
                  r.omitted("description", &ServiceAgentWorker::description));
}

struct ServiceAgentRequest {
  std::optional<std::string> session_id{};
  std::string task{};
  std::optional<std::string> conductor_model{};
  std::optional<std::vector<ServiceAgentWorker>> workers{};
  std::optional<std::int32_t> max_steps{};
  std::optional<std::string> system_prompt{};
  std::optional<ContextConfig> context_config{};
};
inline auto describe(records::For<ServiceAgentRequest> r) {
  return r.record("ServiceAgentRequest", r.omitted("session_id", &ServiceAgentRequest::session_id),
                  r.required("task", &ServiceAgentRequest::task),
                  r.omitted("conductor_model", &ServiceAgentRequest::conductor_model),
                  r.omitted("workers", &ServiceAgentRequest::workers),
                  r.omitted("max_steps", &ServiceAgentRequest::max_steps),
                  r.omitted("system_prompt", &ServiceAgentRequest::system_prompt),
                  r.omitted("context_config", &ServiceAgentRequest::context_config));
}

// One agent event: its `type` (empty when the line had none) and every other member unchanged.
struct AgentStreamEvent {
  std::string type{};
  JsonObject data{};
};

// The event a data line stands for, if it is one.
std::optional<AgentStreamEvent> agent_event_from_line(std::string_view line);

class AgentEventStream {
 public:
  AgentEventStream(SseLineReader lines, ResponseMeta meta) : lines_(std::move(lines)), meta_(std::move(meta)) {}

  // The next event; nothing once the body has ended. A body cut short ends with one "error"
  // event whose data member "error" carries the transport's failure.
  std::optional<AgentStreamEvent> next();
  const ResponseMeta& meta() const { return meta_; }

 private:
  SseLineReader lines_;
  ResponseMeta meta_{};
  bool failure_told_ = false;
};

// One POST to /tai/v1/agent with the request as given, no retry.
std::expected<AgentEventStream, Error> agent_stream(const TrellionClient& client, const ServiceAgentRequest& request,
                                                    std::stop_token stop = {});
// The same without the client's limit on the whole exchange: each silence is bounded by `idle`.
std::expected<AgentEventStream, Error> agent_stream(const TrellionClient& client, const ServiceAgentRequest& request,
                                                    std::chrono::milliseconds idle, std::stop_token stop = {});

// Only the `type` member of an agent line; every other member is kept as it came.
struct AgentEventType {
  std::string type;
};
inline auto describe(records::For<AgentEventType> r) {
  return r.record("AgentStreamEvent", r.defaulted("type", &AgentEventType::type));
}

}  // namespace trellion::sdk
