#pragma once
// A model's tool call run with its two events around it: "chat-tool-call" before, then
// "chat-tool-result" with the result, before the next call starts.

#include <string>

#include "commands/chat/chat_media_event.h"
#include "commands/chat/chat_request.h"
#include "commands/chat/chat_tool_executor.h"
#include "shell/app_handle.h"
#include "shell/event.h"
#include "state/app_state.h"
#include "tools/tool_event.h"

namespace kestrune::commands::chat {

inline constexpr std::string_view kChatToolCallEvent = "chat-tool-call";
inline constexpr std::string_view kChatToolResultEvent = "chat-tool-result";
inline constexpr shell::PageEvent<agent::support::ToolEvent> kChatToolCall{kChatToolCallEvent};
inline constexpr shell::PageEvent<agent::support::ToolEvent> kChatToolResult{kChatToolResultEvent};

// A fetched page's text looked like instructions to the model.
struct FetchInjectionWarning {
  std::string url;
};
inline auto describe(records::For<FetchInjectionWarning> r) {
  return r.record("ChatFetchInjectionWarning", r.required("url", &FetchInjectionWarning::url));
}
inline constexpr shell::PageEvent<FetchInjectionWarning> kFetchInjectionWarning{"chat-fetch-injection-warning"};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kChatToolCall), shell::declared(kChatToolResult),
                                                shell::declared(kChatMediaGenerated),
                                                shell::declared(kFetchInjectionWarning)};

// The request's media settings and the sandbox path a tool call of this chat gets.
ChatToolCall tool_call_for(const ChatRequest& request, const state::AppState& state);

// Runs `name` with `arguments` (JSON text) and emits both events; `id` is the model's call id.
ChatToolOutcome run_reported_tool(const ChatToolCall& base, const std::string& id, const std::string& name,
                                  const std::string& arguments, state::AppState& state, shell::AppHandle& app);

}  // namespace kestrune::commands::chat
