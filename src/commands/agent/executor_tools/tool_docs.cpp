#include "commands/agent/executor_tools/tool_docs.h"

#include <algorithm>

#include "commands/media/media_tool_args.h"
#include "records/records.h"
#include "tools/tool_records.h"
#include "commands/edit_tools/file_text.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::agent::executor_tools {

std::string tool_docs_page(const nlohmann::json& arguments, const std::optional<std::string>& base) {
  // Arguments that do not decode read as no category: the index.
  const auto params = records::from_json<support::GetToolDocsParams>(arguments);
  std::string page = params && params->category ? *params->category : "index";
  std::replace(page.begin(), page.end(), '_', '-');
  if (!base) return "App data directory not available.";
  // A page name holding a separator names no file of the guide folder: it reads as missing.
  if (const auto path = media::guide_doc_path(*base, page)) {
    if (auto text = edit_tools::read_text_file(*path)) return *text;
  }
  return "Guide cache not found for '" + page +
         "'. The cache syncs automatically in the background on app startup (24h TTL). Try restarting the app, or "
         "call get_tool_docs() with no args for the index.";
}

std::string get_tool_docs_handler(std::string_view, const nlohmann::json& arguments,
                                  const tools::ToolCallContext& context) {
  const auto state = context.app ? context.app->state<state::AppState>() : nullptr;
  if (!state) return tool_docs_page(arguments, std::nullopt);
  // The read lock on the folder is held while the page is read.
  return state->app_data_dir->read(
      [&](const std::optional<std::string>& base) { return tool_docs_page(arguments, base); });
}

}  // namespace kestrune::commands::agent::executor_tools
