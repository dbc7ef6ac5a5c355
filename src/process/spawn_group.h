#pragma once
// The spawn attributes every child of ours starts with: a process group of its own (so it and
// what it starts can be signalled together), no blocked signals and every signal at its default,
// whatever this process has set for itself.

#include <spawn.h>

namespace kestrune::process {

void start_in_own_group(posix_spawnattr_t& attr);

}  // namespace kestrune::process
