#pragma once
// One tool call of a chat model, answered with the text that goes back to the model. It never
// fails toward its caller: every problem ends as the result text.
//
// The web page tool and the managed service's images, videos and speech are the chat's own; the
// note tools run on the Joplin operations once installed (chat_note_tools.h). Search, batch and
// the direct route's media tools belong to their services, which register their backends at
// start-up; until one is registered its tool answers "Unknown media tool: {name}", like any name
// the route does not know.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/chat/chat_request.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::chat {

struct ChatToolCall {
  std::optional<std::string> sandbox_path;
  std::optional<std::string> image_model;
  std::optional<std::string> video_model;
  std::string name;
  std::string arguments;  // JSON text as the model wrote it
  std::optional<ImageSettings> image_settings;
  std::optional<VideoSettings> video_settings;
};

struct ChatToolOutcome {
  std::string text;
  double media_cost = 0;
};

// The two routes: the maker's service while managed mode is on and its client exists, else the
// providers directly with the user's keys. Backends are consulted on the direct route only.
enum class ChatToolRoute { Managed, Direct };

// A backend gets the parsed arguments and the call.
using ChatToolBackend = std::function<std::string(const nlohmann::json& arguments, const ChatToolCall& call,
                                                  state::AppState& state, shell::AppHandle& app)>;

// Installs (or with an empty function removes) the backend of `name` on `route`.
void register_chat_tool_backend(ChatToolRoute route, std::string_view name, ChatToolBackend backend);

// Text that is not JSON reads as {}.
nlohmann::json parse_tool_arguments(std::string_view text);

// Runs the call on its route; its text has passed the filter of every tool result
// (permissions::shown_tool_result): no login git holds shows in it.
ChatToolOutcome execute_chat_tool(const ChatToolCall& call, state::AppState& state, shell::AppHandle& app);

}  // namespace kestrune::commands::chat
