#include "commands/chat/chat_note_tools.h"

#include <mutex>
#include <shared_mutex>

#include "commands/chat/managed_media_tools.h"
#include "commands/tool_log/tool_log_writer.h"
#include "commands/usage/iso_time.h"

namespace kestrune::commands::chat {
namespace {

struct Installed {
  std::shared_mutex mutex;
  JoplinNotes notes;
};
Installed& installed() {
  static Installed one;
  return one;
}

JoplinNotes current_notes() {
  auto& one = installed();
  std::shared_lock lock(one.mutex);
  return one.notes;
}

void log_note_call(std::string_view tool, std::string_view input, const std::expected<std::string, std::string>& result,
                   shell::AppHandle& app) {
  tool_log::ToolLogEntry entry;
  entry.ts = usage::now_iso8601();
  entry.tool = std::string(tool);
  entry.source = "chat";
  entry.provider = "joplin";
  entry.input_summary = tool_log::truncate_middle(input, 200);
  if (result) {
    entry.status = "ok";
    entry.output_summary = tool_log::truncate_middle(*result, 200);
  } else {
    // A failed Joplin call is an error in the log, though the model gets its text like a result.
    entry.status = "error";
    entry.error = tool_log::truncate_middle(result.error(), 500);
    entry.output_summary = tool_log::truncate_middle(result.error(), 200);
  }
  tool_log::log_tool_use(std::move(entry), app);
}

}  // namespace

void set_joplin_notes(JoplinNotes notes) {
  auto& one = installed();
  std::unique_lock lock(one.mutex);
  one.notes = std::move(notes);
}

std::optional<std::string> run_note_tool(const std::string& name, const nlohmann::json& arguments,
                                         state::AppState& state, shell::AppHandle& app) {
  const bool search = name == "joplin_search";
  if (!search && name != "joplin_save_note") return std::nullopt;
  const JoplinNotes notes = current_notes();
  if (search ? !notes.search : !notes.save) return std::nullopt;
  const auto token = state.joplin_api_token ? state.joplin_api_token->get() : std::nullopt;
  if (!token) return std::string(kNoJoplinToken);
  if (search) {
    const std::string query = text_argument(arguments, "query").value_or("");
    auto result = notes.search(*token, query);
    log_note_call(name, query, result, app);
    return result ? std::move(*result) : std::move(result.error());
  }
  const std::string title = text_argument(arguments, "title").value_or("Untitled");
  auto result = notes.save(*token, title, text_argument(arguments, "body").value_or(""),
                           text_argument(arguments, "notebook"));
  log_note_call(name, title, result, app);
  return result ? std::move(*result) : std::move(result.error());
}

}  // namespace kestrune::commands::chat
