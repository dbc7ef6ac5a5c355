#include "commands/chat/chat_tool_executor.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "tools/router.h"
#include "commands/chat/chat_settings.h"
#include "commands/chat/gallery_paths.h"
#include "commands/chat/chat_note_tools.h"
#include "commands/chat/managed_media_tools.h"
#include "commands/chat/page_fetch.h"
#include "commands/permissions/tool_result_filter.h"
#include "net/api_origin.h"
#include "state/accessors.h"

namespace kestrune::commands::chat {
namespace {

struct Backends {
  std::shared_mutex mutex;
  std::map<std::pair<ChatToolRoute, std::string>, ChatToolBackend, std::less<>> by_name;
};
Backends& backends() {
  static Backends all;
  return all;
}

ChatToolBackend backend_of(ChatToolRoute route, const std::string& name) {
  auto& all = backends();
  std::shared_lock lock(all.mutex);
  auto found = all.by_name.find(std::pair{route, name});
  return found == all.by_name.end() ? ChatToolBackend{} : found->second;
}

std::string unknown_media_tool(std::string_view name) { return "Unknown media tool: " + std::string(name); }

std::optional<std::string> read(const runtime::TextSlot& slot) { return slot ? slot->get() : std::nullopt; }

bool is_forwarded(std::string_view name) {
  return name == "edit_image" || name == "assemble_video" || name == "generate_tts_audio" ||
         name == "list_gallery_items";
}

// The agent tool context the forwarded tools get: managed mode's key and address stand in for
// xAI's while managed mode is on with its key set.
agent::tools::ToolCallContext forwarded_context(const ChatToolCall& call, state::AppState& state,
                                                shell::AppHandle& app) {
  const auto xai_key = read(state.xai_api_key);
  const auto openai_key = read(state.openai_api_key);
  const auto gemini_key = read(state.gemini_api_key);
  const bool managed_mode = state.use_trellion && state.use_trellion->get();
  const auto managed_key = managed_mode ? read(state.tai_api_key) : std::nullopt;

  agent::tools::ToolCallContext context;
  context.sandbox_path = call.sandbox_path.value_or("");
  if (managed_key) {
    context.xai_api_key = *managed_key;
    context.xai_base_url = chat_settings().trellion_base_url;
  } else {
    context.xai_api_key = xai_key.value_or("");
    context.xai_base_url = net::api_origin(chat_settings().xai_base_url) + "/v1";
  }
  context.openai_api_key = openai_key;
  context.gemini_api_key = gemini_key;
  context.image_model = call.image_model;
  context.video_model = call.video_model;
  context.app = app.shared_from_this();
  return context;
}

std::string forward(const ChatToolCall& call, nlohmann::json arguments, state::AppState& state,
                    shell::AppHandle& app) {
  if (call.name == "edit_image") {
    // The model names a gallery item; the editor needs its file.
    if (auto id = arguments.find("gallery_id"); id != arguments.end() && id->is_string() &&
                                                !arguments.contains("image_path")) {
      if (auto path = gallery_item_path(id->get<std::string>())) arguments["image_path"] = *path;
    }
  }
  const auto context = forwarded_context(call, state, app);
  // A tool the agent router runs itself (the video assembly) is not one of the executor's names.
  if (auto routed = agent::tools::dispatch(call.name, arguments, context)) return std::move(*routed);
  return agent::tools::forward_to_execute_tool(call.name, arguments, context);
}

}  // namespace

void register_chat_tool_backend(ChatToolRoute route, std::string_view name, ChatToolBackend backend) {
  auto& all = backends();
  std::unique_lock lock(all.mutex);
  auto key = std::pair{route, std::string(name)};
  if (backend) {
    all.by_name[key] = std::move(backend);
  } else {
    all.by_name.erase(key);
  }
}

nlohmann::json parse_tool_arguments(std::string_view text) {
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_discarded() ? nlohmann::json::object() : parsed;
}

namespace {

ChatToolOutcome chat_tool_outcome(const ChatToolCall& call, state::AppState& state, shell::AppHandle& app) {
  nlohmann::json arguments = parse_tool_arguments(call.arguments);
  if (const auto client = state::active_trellion_client(state)) {
    // The managed route runs only the service's own media tools; every other name is refused.
    if (call.name == "generate_image") return {managed_generate_image(arguments, call, *client, app), 0};
    if (call.name == "generate_video") return {managed_generate_video(arguments, call, *client, app), 0};
    if (call.name == "generate_tts_audio") return {managed_generate_speech(arguments, *client, app), 0};
    return {unknown_media_tool(call.name), 0};
  }
  if (call.name == "fetch_page") {
    std::string url;
    if (auto found = arguments.find("url"); arguments.is_object() && found != arguments.end() && found->is_string()) {
      url = found->get<std::string>();
    }
    return {fetch_page_tool(url, page_fetch_settings(), app), 0};
  }
  if (is_forwarded(call.name)) return {forward(call, std::move(arguments), state, app), 0};
  if (auto note = run_note_tool(call.name, arguments, state, app)) return {std::move(*note), 0};
  if (auto backend = backend_of(ChatToolRoute::Direct, call.name)) return {backend(arguments, call, state, app), 0};
  return {unknown_media_tool(call.name), 0};
}

}  // namespace

ChatToolOutcome execute_chat_tool(const ChatToolCall& call, state::AppState& state, shell::AppHandle& app) {
  ChatToolOutcome outcome = chat_tool_outcome(call, state, app);
  // A chat's tools pass the filter of every tool result, as an agent run's do.
  outcome.text = permissions::shown_tool_result(call.name, call.arguments, std::move(outcome.text),
                                                call.sandbox_path.value_or(""));
  return outcome;
}

}  // namespace kestrune::commands::chat
