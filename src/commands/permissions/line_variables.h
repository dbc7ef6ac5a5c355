#pragma once
// What a command line sets of the variables git reads, as bash sets them for the commands after:
// the assignments alone and those in front of a command (which a builtin or a function there
// keeps: "V=x export V"), the arguments of export, declare, typeset, local and readonly after
// their brace expansion ("export GIT_CONFIG_{COUNT=1,KEY_0=a}"), a for or select loop's variable
// over the words of its list, and what is assigned through a name reference (declare -n). Every
// other way the line may set one — read, printf -v, getopts, wait -p, mapfile, a "{NAME}>"
// redirection, arithmetic (which also evaluates the values it reads), a name built when the line
// runs, a file that source runs, a text eval runs built when the line runs — is a reason the guard
// cannot follow, given where the variable may be one git reads.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/permissions/command_reading.h"

namespace kestrune::commands::permissions {

// Whether git reads the variable for its settings or for a program it starts: the names of
// GIT_CONFIG_COUNT's family, GIT_CONFIG_PARAMETERS, the files of settings it reads, the
// variables naming its programs (git_programs.h), and those naming where it finds its settings,
// programs, libraries and repository (settings_sources.h).
bool git_reads_variable(std::string_view name);

// Whether a variable whose name begins so ("GIT_CONFIG_KEY_" of "GIT_CONFIG_KEY_$n"; "" for a
// name wholly built when the line runs) may be one git reads.
bool may_name_git_variable(std::string_view beginning);

struct LineVariables {
  // "NAME=VALUE" for each variable the line gives a value the guard reads, as bash gives it, in
  // the order of the line (a name reference's target as the name it sets).
  std::vector<std::string> assignments;
  // Why the line may set a variable git reads in a way the guard does not follow; nothing when
  // every such setting is among the assignments.
  std::optional<std::string> unfollowed;
  // Every variable the line sets, whatever its name, in the order of the line: the name (a name
  // reference's target as the name it sets), the value where the guard reads it, what sets it
  // ("" for an assignment) and whether it stands in front of a program, which then has it in
  // its environment. Arithmetic's assignments and "${NAME=VALUE}" count among them.
  struct Setting {
    std::string name;
    std::optional<std::string> value;
    std::string how;
    bool in_front = false;
  };
  std::vector<Setting> settings;
  // Why the line may set a variable whose name or value the guard cannot tell, whatever the
  // variable: a name built when the line runs, a name reference known only then, a text or file
  // run in the shell, arithmetic on a text known only then.
  std::optional<std::string> unknown;
};

LineVariables line_variables(std::span<const ProgramRun> runs);

}  // namespace kestrune::commands::permissions
