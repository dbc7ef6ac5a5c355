// The Joplin commands' handlers.
#include "commands/joplin/joplin_command_table.h"
#include "commands/joplin/joplin_commands.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::joplin {

const shell::Command joplin_ping_command = shell::bind<[](state::AppState& state) { return joplin_ping(state); }>;
const shell::Command joplin_list_notebooks_command =
    shell::bind<[](state::AppState& state) { return joplin_list_notebooks(state); }>;
const shell::Command joplin_search_command = shell::bind<[](const JoplinSearchArgs& args, state::AppState& state) {
  return joplin_search(state, args.query);
}>;
const shell::Command joplin_save_note_command =
    shell::bind<[](const JoplinSaveNoteArgs& args, state::AppState& state) { return joplin_save_note(state, args); }>;

}  // namespace kestrune::commands::joplin
