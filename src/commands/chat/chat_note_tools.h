#pragma once
// The chat's Joplin tools: search the user's notes and save a new one, each with the stored
// Joplin token and one tool-log entry.
//
// The Joplin operations belong to the web-services area, which installs them at start-up; until
// then both tools answer "Unknown media tool: {name}".

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::chat {

// Each gives the text for the model, or the failure text (also shown to the model, but logged
// as an error).
struct JoplinNotes {
  std::function<std::expected<std::string, std::string>(const std::string& token, const std::string& query)> search;
  std::function<std::expected<std::string, std::string>(const std::string& token, const std::string& title,
                                                        const std::string& body,
                                                        const std::optional<std::string>& notebook)>
      save;
};

// Installs (or with empty functions removes) the Joplin operations.
void set_joplin_notes(JoplinNotes notes);

inline constexpr std::string_view kNoJoplinToken =
    "Error: No Joplin API token configured. Add it in Settings \u2192 API Keys \u2192 Joplin.";

// Nothing when `name` is not a note tool or the operations are not installed.
std::optional<std::string> run_note_tool(const std::string& name, const nlohmann::json& arguments,
                                         state::AppState& state, shell::AppHandle& app);

}  // namespace kestrune::commands::chat
