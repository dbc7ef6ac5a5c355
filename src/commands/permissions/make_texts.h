#pragma once
// What GNU make runs that its command line and the variables in front name beyond the project's
// own makefile: makefile text (--eval, a variable definition on the command line that calls a
// function or runs the shell), makefiles the line does not show (-f, MAKEFILES), the shell every
// recipe runs in (SHELL, .SHELLFLAGS), and the options and definitions MAKEFLAGS carries.

#include <optional>
#include <string>

#include "commands/permissions/command_reading.h"

namespace kestrune::commands::permissions {

// Why make is marked high risk, naming the text, file or shell ("make runs its recipes with the
// shell './sh'"); nothing for a make command that runs only what its makefile names.
std::optional<std::string> make_text_risk(const ProgramRun& run);

}  // namespace kestrune::commands::permissions
