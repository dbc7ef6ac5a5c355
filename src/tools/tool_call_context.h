#pragma once
// The context of one agent tool call, built by the tool-calling path (agent session, sub-agents,
// voice, paired devices, missions) and handed by reference through the router to the handlers and
// the executor; nobody changes it during the call.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::agent::tools {

// What the executor receives: everything but the router's two model fields.
struct ExecutorContext {
  std::string sandbox_path;               // the agent's project folder; base of relative path arguments
  std::string xai_api_key;                // may be empty
  std::string caller_note;                // filled by the callers, read by no tool
  std::string tool_call_id;               // the model's id of this call
  std::shared_ptr<shell::AppHandle> app;  // managed states and events; null in stand-alone tests
  std::vector<std::string> linked_collection_ids;
  std::optional<std::string> openai_api_key;
  std::optional<std::string> gemini_api_key;
  std::string xai_base_url;
  std::stop_token stop;  // the run's stop: a child program of the call is killed at once
  // sandbox_path is a running sandbox's host folder: the file tools open their paths beneath it,
  // since the sandbox can change the links in it at any moment.
  bool in_sandbox = false;
  // An autonomous caller (a mission worker): nobody reviews its commands, so execute_command runs
  // confined to sandbox_path where bubblewrap works (process/confinement.h).
  bool confine_commands = false;
};

struct ToolCallContext : ExecutorContext {
  std::optional<std::string> image_model;  // the user's provider choices; read only by the media handlers
  std::optional<std::string> video_model;
};

// The executor's view of a call context: the model fields never reach it.
inline const ExecutorContext& executor_view(const ToolCallContext& context) { return context; }

}  // namespace kestrune::commands::agent::tools
