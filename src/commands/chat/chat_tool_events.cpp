/*
 * Prepares and runs the model's tool calls. tool_call_for builds the part common to one chat, and
 * run_reported_tool adds a name and arguments, runs the call and reports it to the page before and
 * after.
 */
#include "commands/chat/chat_tool_events.h"

#include "tools/tool_event.h"

namespace kestrune::commands::chat {

ChatToolCall tool_call_for(const ChatRequest& request, const state::AppState& state) {
  ChatToolCall call;
  // A null sandbox_path holder gives no path instead of being dereferenced.
  call.sandbox_path = state.sandbox_path ? state.sandbox_path->get() : std::nullopt;
  call.image_model = request.image_model;
  call.video_model = request.video_model;
  call.image_settings = request.image_settings;
  call.video_settings = request.video_settings;
  return call;
}

ChatToolOutcome run_reported_tool(const ChatToolCall& base, const std::string& id, const std::string& name,
                                  const std::string& arguments, state::AppState& state, shell::AppHandle& app) {
  agent::support::ToolEvent event{id, name, arguments, std::nullopt, "executing", false, std::nullopt, std::nullopt};
  shell::emit(app, kChatToolCall, event);
  // Works on a copy, so base can serve the next call.
  ChatToolCall call = base;
  call.name = name;
  call.arguments = arguments;
  ChatToolOutcome outcome = execute_chat_tool(call, state, app);
  // The same event object is emitted again, which keeps id, name and arguments identical in both
  // events.
  event.result = outcome.text;
  event.status = "done";
  shell::emit(app, kChatToolResult, event);
  return outcome;
}

}  // namespace kestrune::commands::chat
