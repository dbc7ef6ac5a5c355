#pragma once
// The variables that point git at another repository than the one its working folder lies in: a
// program started from a hook, from `git rebase -x` or from a shell that set them would otherwise
// hand them to every git it runs on the user's folders.

#include "process/child_process.h"

namespace kestrune::process {

// GIT_DIR, GIT_WORK_TREE, GIT_INDEX_FILE, GIT_OBJECT_DIRECTORY, GIT_ALTERNATE_OBJECT_DIRECTORIES,
// GIT_COMMON_DIR and GIT_NAMESPACE. Settings that only bound git's search upwards
// (GIT_CEILING_DIRECTORIES, GIT_DISCOVERY_ACROSS_FILESYSTEM) name no other repository and stay.
// Appends the removal of each of them, so the git run finds its repository from its working
// folder alone; returns `options` for chaining.
RunOptions& without_inherited_repository(RunOptions& options);

}  // namespace kestrune::process
