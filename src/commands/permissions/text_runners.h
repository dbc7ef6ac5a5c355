#pragma once
// Programs that run a command text or a program the guard does not read as the line's own
// commands: a text given in an option and handed to a shell, an interpreter or make (git
// filter-branch's filters, zip -TT, man -P, sg, make --eval and its command-line makefile lines,
// npx -c, rsync -e and --rsync-path, ssh's and scp's ProxyCommand, expect -c, sed's "e", git grep's
// pager, tar's --to-command), a program named to be run in another's place or beside it (scp -S,
// sftp -D, ssh -I, wget --use-askpass, sort --compress-program, rg --pre, git's and tar's program
// options), a file whose commands are run (ssh -F, sed -f, make -f, sftp -b), commands kept for a
// later run (at, batch, git config's aliases and the settings naming programs git runs), and the
// variables in front that name any of these (RSYNC_RSH, GIT_SSH, MAKEFLAGS, TAR_OPTIONS, ...).

#include <optional>
#include <string>

#include "commands/permissions/command_reading.h"

namespace kestrune::commands::permissions {

// Why `run` is marked high risk for what it runs, naming that text or program ("git filter-branch
// runs the command text 'make'", "sort runs the program 'x' (--compress-program)"); nothing for
// any other command.
std::optional<std::string> command_text_risk(const ProgramRun& run);

}  // namespace kestrune::commands::permissions
