#pragma once
// The Joplin commands of the page: find the service, list the notebooks, search and save notes.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/joplin/joplin_records.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::joplin {

struct JoplinSearchArgs {
  std::string query;
};
inline auto describe(records::For<JoplinSearchArgs> r) {
  return r.record("JoplinSearchArgs", r.required("query", &JoplinSearchArgs::query));
}

struct JoplinSaveNoteArgs {
  std::string title;
  std::string body;
  std::optional<std::string> notebook;
};
inline auto describe(records::For<JoplinSaveNoteArgs> r) {
  return r.record("JoplinSaveNoteArgs", r.required("title", &JoplinSaveNoteArgs::title),
                  r.required("body", &JoplinSaveNoteArgs::body), r.defaulted("notebook", &JoplinSaveNoteArgs::notebook));
}

std::expected<bool, std::string> joplin_ping(state::AppState& state);
std::expected<std::vector<JoplinNotebook>, std::string> joplin_list_notebooks(state::AppState& state);
std::expected<JoplinSearchReply, std::string> joplin_search(state::AppState& state, const std::string& query);
std::expected<JoplinSaveReply, std::string> joplin_save_note(state::AppState& state, const JoplinSaveNoteArgs& args);

}  // namespace kestrune::commands::joplin
