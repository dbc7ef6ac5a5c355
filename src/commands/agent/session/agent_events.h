#pragma once
// The events of an agent run and their payloads, sent through one sink so that every road and
// the tests see the same bytes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/agent/session/agent_records.h"
#include "tools/text_delta.h"
#include "tools/tool_event.h"
#include "commands/hooks/hook_records.h"
#include "shell/event.h"
#include "tx_git/checkpoint.h"

namespace kestrune::commands::agent::session {

inline constexpr std::string_view kStreamStartEvent = "agent-stream-start";
inline constexpr std::string_view kTextDeltaEvent = support::kTextDelta.name;
inline constexpr std::string_view kToolCallEvent = "agent-tool-call";
inline constexpr std::string_view kToolResultEvent = "agent-tool-result";
inline constexpr std::string_view kUsageEvent = "agent-usage";
inline constexpr std::string_view kStepCompleteEvent = "agent-step-complete";
inline constexpr std::string_view kCitationsEvent = "agent-citations";
inline constexpr std::string_view kErrorEvent = "agent-error";
inline constexpr std::string_view kCheckpointEvent = "agent-git-checkpoint";
inline constexpr std::string_view kSkillFileEvent = "agent-skill-file";

// The payloads of their own; the rest are records declared with what they tell.
struct StreamStart {
  std::uint64_t iteration = 0;
};
inline auto describe(records::For<StreamStart> r) {
  return r.record("AgentStreamStart", r.required("iteration", &StreamStart::iteration));
}
using support::TextDelta;
struct Citations {
  std::vector<std::string> citations;
};
inline auto describe(records::For<Citations> r) {
  return r.record("AgentCitations", r.required("citations", &Citations::citations));
}
struct SkillFile {
  std::string file_id;
};
inline auto describe(records::For<SkillFile> r) {
  return r.record("AgentSkillFile", r.required("file_id", &SkillFile::file_id));
}

// "agent-retry": a provider road's request failed and is sent again, as attempt `attempt` of
// `attempts`, once `waitMs` have passed.
struct Retry {
  std::uint64_t attempt = 0;
  std::uint64_t attempts = 0;
  std::uint64_t wait_ms = 0;
};
inline auto describe(records::For<Retry> r) {
  return r.record("AgentRetry", r.required("attempt", &Retry::attempt), r.required("attempts", &Retry::attempts),
                  r.required("waitMs", &Retry::wait_ms));
}

// "agent-usage": a provider road's usage of a step (or its closing sums), or the managed road's
// usage, which has keys of its own.
struct ManagedUsage {
  std::int64_t cost_ticks = 0;
  std::int32_t input_tokens = 0;
  std::int32_t output_tokens = 0;
};
inline auto describe(records::For<ManagedUsage> r) {
  using U = ManagedUsage;
  return r.record("AgentManagedUsage", r.required("costTicks", &U::cost_ticks),
                  r.required("inputTokens", &U::input_tokens), r.required("outputTokens", &U::output_tokens));
}
struct UsageEvent : std::variant<AgentUsage, ManagedUsage> {
  using variant::variant;
};
inline auto describe(records::For<UsageEvent> e) {
  return e.untagged("AgentUsageEvent", e.value<AgentUsage>("provider"), e.value<ManagedUsage>("managed"));
}

// A sub-agent's steps, numbered by the sub-agent; keys in the order they were always written.
struct SubAgentStart {
  std::uint64_t sub_agent_id = 0;
  std::string mission;
  std::vector<std::string> context_files;
  std::string profile;
};
inline auto describe(records::For<SubAgentStart> r) {
  using E = SubAgentStart;
  return r.record("SubAgentStart", r.required("subAgentId", &E::sub_agent_id), r.required("mission", &E::mission),
                  r.required("contextFiles", &E::context_files), r.required("profile", &E::profile));
}
struct SubAgentTool {
  std::uint64_t sub_agent_id = 0;
  std::uint64_t iteration = 0;
  std::string tool;
  std::string args;
};
inline auto describe(records::For<SubAgentTool> r) {
  using E = SubAgentTool;
  return r.record("SubAgentTool", r.required("subAgentId", &E::sub_agent_id), r.required("iteration", &E::iteration),
                  r.required("tool", &E::tool), r.required("args", &E::args));
}
struct SubAgentToolResult {
  std::uint64_t sub_agent_id = 0;
  std::uint64_t iteration = 0;
  std::string tool;
  std::string result;
};
inline auto describe(records::For<SubAgentToolResult> r) {
  using E = SubAgentToolResult;
  return r.record("SubAgentToolResult", r.required("subAgentId", &E::sub_agent_id),
                  r.required("iteration", &E::iteration), r.required("tool", &E::tool),
                  r.required("result", &E::result));
}
struct SubAgentText {
  std::uint64_t sub_agent_id = 0;
  std::uint64_t iteration = 0;
  std::string text;
};
inline auto describe(records::For<SubAgentText> r) {
  using E = SubAgentText;
  return r.record("SubAgentText", r.required("subAgentId", &E::sub_agent_id), r.required("iteration", &E::iteration),
                  r.required("text", &E::text));
}
struct SubAgentFailed {
  std::uint64_t sub_agent_id = 0;
  std::string error_message;
  std::string profile;
};
inline auto describe(records::For<SubAgentFailed> r) {
  using E = SubAgentFailed;
  return r.record("SubAgentFailed", r.required("subAgentId", &E::sub_agent_id),
                  r.required("errorMessage", &E::error_message), r.required("profile", &E::profile));
}
struct SubAgentComplete {
  std::uint64_t sub_agent_id = 0;
  std::string report_preview;
  std::string profile;
  std::optional<std::string> report_path;  // null when the report could not be saved
};
inline auto describe(records::For<SubAgentComplete> r) {
  using E = SubAgentComplete;
  return r.record("SubAgentComplete", r.required("subAgentId", &E::sub_agent_id),
                  r.required("reportPreview", &E::report_preview), r.required("profile", &E::profile),
                  r.required("reportPath", &E::report_path));
}

inline constexpr shell::PageEvent<SubAgentStart> kSubAgentStart{"agent-sub-agent-start"};
inline constexpr shell::PageEvent<SubAgentTool> kSubAgentTool{"agent-sub-agent-tool"};
inline constexpr shell::PageEvent<SubAgentToolResult> kSubAgentToolResult{"agent-sub-agent-tool-result"};
inline constexpr shell::PageEvent<SubAgentText> kSubAgentText{"agent-sub-agent-text"};
inline constexpr shell::PageEvent<SubAgentFailed> kSubAgentFailed{"agent-sub-agent-failed"};
inline constexpr shell::PageEvent<SubAgentComplete> kSubAgentComplete{"agent-sub-agent-complete"};

// What the browser tool shows the page: a screenshot, and the page it is on.
struct BrowserScreenshot {
  std::string tool_call_id;
  std::string base64_data;
  std::string url;
  std::string title;
};
inline auto describe(records::For<BrowserScreenshot> r) {
  using E = BrowserScreenshot;
  return r.record("AgentBrowserScreenshot", r.required("toolCallId", &E::tool_call_id),
                  r.required("base64Data", &E::base64_data), r.required("url", &E::url),
                  r.required("title", &E::title));
}
struct BrowserState {
  std::string url;
  std::string title;
  bool active = false;
};
inline auto describe(records::For<BrowserState> r) {
  using E = BrowserState;
  return r.record("AgentBrowserState", r.required("url", &E::url), r.required("title", &E::title),
                  r.required("active", &E::active));
}

inline constexpr shell::PageEvent<BrowserScreenshot> kBrowserScreenshot{"agent-browser-screenshot"};
inline constexpr shell::PageEvent<BrowserState> kBrowserState{"agent-browser-state"};
// Sent by the hook runner and the stop hooks alike.
inline constexpr shell::PageEvent<hooks::AgentHookResult> kHookResult{hooks::kHookResultEvent};

inline constexpr shell::PageEvent<StreamStart> kStreamStart{kStreamStartEvent};
using support::kTextDelta;
inline constexpr shell::PageEvent<support::ToolEvent> kToolCall{kToolCallEvent};
inline constexpr shell::PageEvent<support::ToolEvent> kToolResult{kToolResultEvent};
inline constexpr shell::PageEvent<StepComplete> kStepComplete{kStepCompleteEvent};
inline constexpr shell::PageEvent<UsageEvent> kUsage{kUsageEvent};
inline constexpr shell::PageEvent<Citations> kCitations{kCitationsEvent};
// The message itself, a JSON string.
inline constexpr shell::PageEvent<std::string> kError{kErrorEvent};
inline constexpr shell::PageEvent<tx_git::Checkpoint> kCheckpoint{kCheckpointEvent};
inline constexpr shell::PageEvent<SkillFile> kSkillFile{kSkillFileEvent};
inline constexpr shell::PageEvent<Retry> kRetry{"agent-retry"};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {
    shell::declared(kUsage),
    shell::declared(kStreamStart), shell::declared(kTextDelta),    shell::declared(kToolCall),
    shell::declared(kToolResult),  shell::declared(kStepComplete), shell::declared(kCitations),
    shell::declared(kError),       shell::declared(kCheckpoint),   shell::declared(kSkillFile),
    shell::declared(kSubAgentStart), shell::declared(kSubAgentTool), shell::declared(kSubAgentToolResult),
    shell::declared(kSubAgentText),  shell::declared(kSubAgentFailed), shell::declared(kSubAgentComplete),
    shell::declared(kBrowserScreenshot), shell::declared(kBrowserState), shell::declared(kHookResult),
    shell::declared(kRetry),
};

using EventSink = std::function<void(std::string_view event, std::string payload_json)>;

// Sends the run's events; a failure to deliver is the sink's business.
class AgentEvents {
 public:
  AgentEvents() = default;
  explicit AgentEvents(EventSink sink) : sink_(std::move(sink)) {}

  void stream_start(std::uint64_t iteration) const;
  void text_delta(std::string_view delta) const;
  void tool_call(const support::ToolEvent& event) const;
  void tool_result(const support::ToolEvent& event) const;
  void usage(const AgentUsage& usage) const;
  void managed_usage(const ManagedUsage& usage) const;
  void step_complete(const StepComplete& step) const;
  void citations(const std::vector<std::string>& citations) const;
  void error(std::string_view message) const;
  void checkpoint(const tx_git::Checkpoint& made) const;
  void skill_file(std::string_view file_id) const;
  void raw(std::string_view event, std::string payload_json) const;
  template <class Payload>
  void send(const shell::PageEvent<Payload>& event, const Payload& payload) const {
    raw(event.name, shell::payload_text(payload));
  }
  const EventSink& sink() const { return sink_; }

 private:
  EventSink sink_;
};

// {"delta": text}, {"iteration": n}, {"citations": [...]}, {"file_id": id}: keys in byte order.
std::string delta_payload(std::string_view delta);
std::string skill_file_payload(std::string_view file_id);

}  // namespace kestrune::commands::agent::session
