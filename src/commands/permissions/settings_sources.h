#pragma once
// The variables that change what a command runs or reads beside its own words: where programs
// find their settings files (HOME, XDG_CONFIG_HOME), where the programs and libraries they start
// are found (PATH, LD_LIBRARY_PATH, LD_PRELOAD, GIT_EXEC_PATH) and which repository git uses, with
// its settings and hooks (GIT_DIR, GIT_WORK_TREE, GIT_COMMON_DIR). Set in front of a command, or
// earlier on its line for the commands after them, to a place the agent may write, they make
// the command as high risk as git's -c: what runs is then whatever the agent put there.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/permissions/command_reading.h"

namespace kestrune::commands::permissions {

// Whether `name` is one of those variables, and all of them.
bool names_settings_source(std::string_view name);
std::span<const std::string_view> settings_source_names();

// Whether it is one of git's repository variables, GIT_DIR, GIT_WORK_TREE and GIT_COMMON_DIR: in
// front of a command they are judged by the repository git then uses (git_repositories.h).
bool names_git_repository(std::string_view name);

// Why giving `name` the value `value` makes a command high risk, naming the place and the
// variable ("it runs the programs it finds in the folder './bin' (PATH)"); nothing for another
// variable, for GIT_WORK_TREE (git still uses the repository it finds from its folder, judged
// where the command runs), or for a value naming only places the agent cannot write. The agent
// may write a relative path (the command runs in the project), one inside `project` (links
// followed) or a temporary folder, one below a folder anyone may write, and a value the guard
// cannot read before it runs (a library named without a folder is the system's).
// The entries of PATH, LD_LIBRARY_PATH and LD_PRELOAD are judged one by one; with `inherited`,
// an entry (or a whole value) "$NAME" or "${NAME}" is the value the command inherits, which
// changes nothing, and "$HOME" is the home folder.
std::optional<std::string> settings_source_risk(std::string_view name, std::string_view value,
                                                std::string_view project, bool inherited);

// Whether giving `name` the value `value` names only what the app has already: the value the
// command inherits ("$NAME" or "${NAME}", with `inherited`), and for the search paths and the
// folders of settings above (not the libraries, which a program would load anew) entries of
// that or absolute folders the agent cannot write.
bool names_own_values(std::string_view name, std::string_view value, std::string_view project, bool inherited);

// The same over a call's commands: the variables in front of each (git's repository variables
// left to git_repositories.h), and those that assignments alone and export, declare, typeset,
// readonly and local set on a line that then starts a program. `texts`: the call's command texts;
// where one holds a quote or a backslash that may have kept a "$" from expanding, no entry is
// read as the inherited value.
// Whether an entry "$NAME" of a value the call's commands assign is the value inherited (as
// settings_sources_risk reads it): a shell read every command's words, and no quote or backslash
// of `texts` may have kept a "$" from expanding.
bool inherits_plainly(std::span<const ProgramRun> runs, std::span<const std::string> texts);

std::optional<std::string> settings_sources_risk(std::span<const ProgramRun> runs, std::span<const std::string> texts,
                                                 std::string_view project);

}  // namespace kestrune::commands::permissions
