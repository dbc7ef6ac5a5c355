/*
 * Runs the agents' two note tools against a replaceable set of operations held in one process-wide
 * slot. A call copies the operations out of the slot, takes the token from the application state,
 * then picks the operation by tool name.
 */
#include "commands/joplin/joplin_agent_tools.h"

#include <mutex>
#include <shared_mutex>

#include "shell/app_handle.h"
#include "state/app_state.h"
#include "tools/executor.h"
#include "tools/tool_arguments.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace args = tools::args;

constexpr std::string_view kNoJoplinToken =
    "Error: No Joplin API token configured. Add it in Settings \u2192 API Keys \u2192 Joplin.";

// The mutex guards `service`: installing takes it exclusively, calls share it.
struct JoplinSlot {
  std::shared_mutex mutex;
  JoplinService service;
};
JoplinSlot& joplin_slot() {
  static JoplinSlot slot;
  return slot;
}

}  // namespace

void set_joplin_service(JoplinService service) {
  auto& slot = joplin_slot();
  std::unique_lock lock(slot.mutex);
  slot.service = std::move(service);
}

std::string joplin_tool(std::string_view name, const nlohmann::json& arguments, const std::optional<std::string>& token,
                        const JoplinService& service) {
  if (name == "joplin_search") {
    const auto query = args::text(arguments, "query");
    if (!token) return std::string(kNoJoplinToken);
    return service.search_notes(query, *token);
  }
  // Any name other than "joplin_search" is treated as a save, so a third tool needs its own branch
  // above.
  const auto title = args::text(arguments, "title", "Untitled");
  const auto body = args::text(arguments, "body");
  const auto notebook = args::optional_text(arguments, "notebook");
  if (!token) return std::string(kNoJoplinToken);
  return service.save_note(title, body, notebook, *token);
}

std::string joplin_tool_call(std::string_view name, const nlohmann::json& arguments,
                             const tools::ExecutorContext& context) {
  JoplinService service;
  {
    auto& slot = joplin_slot();
    std::shared_lock lock(slot.mutex);
    // Copied so that the operation runs after the lock is released; a slow call then cannot hold
    // up `set_joplin_service`.
    service = slot.service;
  }
  // Both operations must be present for either tool to work, since calling an empty std::function
  // throws.
  if (!service.search_notes || !service.save_note) return tools::unknown_tool_text(name);
  const auto state = context.app ? context.app->state<state::AppState>() : nullptr;
  // Stays unset when the application, its state or the token slot is absent, and `joplin_tool`
  // then answers with the settings hint.
  std::optional<std::string> token;
  if (state && state->joplin_api_token) token = state->joplin_api_token->get();
  return joplin_tool(name, arguments, token, service);
}

}  // namespace kestrune::commands::agent::executor_tools
