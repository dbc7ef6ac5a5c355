#pragma once
// What of a command line the guard does not know to be harmless, so that an earlier approval
// never covers it: a construct of bash's grammar the reader does not follow (the keyword
// "function", a function definition, a case, a coprocess, an array assignment, hash -p, which
// makes a name run another program), a variable set in
// a way whose name or value the reader cannot tell, and every variable the line sets that is not
// known to be harmless (harmless_variables.h): not on that list, not the line's own (a name of
// small letters that no program inherits, unexported), and not a value naming only what the app
// has already ("HOME=$HOME", "PATH=/usr/bin:$PATH"). Whatever the name: CDPATH, DIRSTACK,
// LD_AUDIT and NODE_OPTIONS are asked about because they are not known, not because they are
// known to be dangerous.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/permissions/command_reading.h"

namespace kestrune::commands::permissions {

// The reason for the first such part of the call's commands, as a high-risk reason ("it sets the
// variable 'CDPATH', which is not known to be harmless"), or nothing. `texts`: the call's command
// texts; `project`: the folder the call runs in.
std::optional<std::string> unknown_part_reason(std::span<const ProgramRun> runs, std::span<const std::string> texts,
                                               std::string_view project);

}  // namespace kestrune::commands::permissions
