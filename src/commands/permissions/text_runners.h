#pragma once
// Programs that run a command text the guard does not read as the line's own commands: a text
// given in an option and handed to a shell, an interpreter or make (git filter-branch's filters,
// zip -TT, man -P, sg, make --eval, npx -c, rsync -e, ssh's and scp's ProxyCommand, expect -c,
// sed's "e" and git grep's pager), a program named to be run in another's place (scp -S), a
// configuration file whose commands are run (ssh -F), commands kept for a later run (at, batch,
// git config's aliases and the settings naming programs git runs).

#include <optional>
#include <string>

#include "commands/permissions/command_reading.h"

namespace kestrune::commands::permissions {

// Why `run` is marked high risk for the text it runs, naming that text ("git filter-branch runs
// the command text 'make'"); nothing for any other command.
std::optional<std::string> command_text_risk(const ProgramRun& run);

}  // namespace kestrune::commands::permissions
