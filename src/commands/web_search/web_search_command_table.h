/*
 * Ties each web search command's name to a command object that is defined in another source file
 * with shell::bind. The table holds addresses, not objects, so it can be constexpr although the
 * commands are only declared here.
 */
#pragma once
// Web search: Brave searches and answers, Google-grounded search, and the saved search history.
// The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::web_search {

// A const at namespace scope is private to its source file by default; these extern declarations,
// seen before the definitions, let the table's pointers link to them.
extern const shell::Command brave_deep_search_command, brave_quick_answer_command, brave_search_command,
    google_grounded_search_command, list_search_history_command, save_search_history_command,
    delete_search_entry_command, delete_search_entries_command, clear_search_history_command,
    export_search_md_command;

// Entries are kept in order of name.
inline constexpr shell::CommandEntry kCommands[] = {
    {"brave_deep_search", shell::Kind::Async, &brave_deep_search_command},
    {"brave_quick_answer", shell::Kind::Async, &brave_quick_answer_command},
    {"brave_search", shell::Kind::Async, &brave_search_command},
    {"clear_search_history", shell::Kind::Async, &clear_search_history_command},
    {"delete_search_entries", shell::Kind::Async, &delete_search_entries_command},
    {"delete_search_entry", shell::Kind::Async, &delete_search_entry_command},
    {"export_search_md", shell::Kind::Async, &export_search_md_command},
    {"google_grounded_search", shell::Kind::Async, &google_grounded_search_command},
    {"list_search_history", shell::Kind::Async, &list_search_history_command},
    {"save_search_history", shell::Kind::Async, &save_search_history_command},
};

}  // namespace kestrune::commands::web_search
