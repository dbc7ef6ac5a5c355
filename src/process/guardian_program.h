#pragma once
// The guardian's program (process/guardian.c), carried whole in this one and run from a file no
// other program can change (process/carried_program.h).

#include <sys/types.h>

#include <expected>

#include "base/unique_fd.h"
#include "process/carried_program.h"

namespace kestrune::process {

// A file holding the guardian's program (close-on-exec), or the error number.
std::expected<CarriedProgram, int> guardian_program();

// Starts the guardian from `program` (guardian_program's file) as "kestrune-guard", in a process
// group of its own with no blocked signals and every signal at its default, in "/", with no
// environment and `line` as its standard input; nothing else of ours stays open in it. Answers
// posix_spawn's error number, 0 once `pid` is set.
int spawn_guardian(int program, int line, pid_t& pid);

}  // namespace kestrune::process
