#pragma once
// Which repository a git command uses, as git itself finds it, against the project's own: a
// repository's settings and hooks are commands git runs, so git on one the agent may have
// written is as high risk as git given -c. The project's own is the one git finds from the
// project folder, with its submodules and linked worktrees, when the agent cannot write it (it is
// outside the project, or below a ".git" folder, which the file tools refuse to write).

#include <optional>
#include <string>
#include <string_view>

#include "commands/permissions/command_reading.h"
#include "commands/permissions/read_budget.h"

namespace kestrune::commands::permissions {

struct RepositoryRisk {
  std::string reason;
  bool high_risk = false;  // false: where git looks cannot be told before it runs, so it is asked
};

// For git run by `run` in the real folder `folder` (after a cd of the line), with its -C,
// --git-dir, --work-tree and --bare, the repository variables in front (GIT_DIR, GIT_WORK_TREE,
// GIT_COMMON_DIR) and those that bound git's search; and for any other program given one of the
// repository variables, for the git it starts. High risk, naming the repository ("git uses the
// settings and hooks of the repository 'tools', which is not the project's own"), where that is
// not the project's own; asked where git's folder or words cannot be told before it runs (a
// folder not made yet, `made`, a launcher's folder option, a value holding an expansion or the
// names find or xargs put in, git not answering within the call's budget). Nothing where git
// finds no repository, or the project's own, and for a git command without a subcommand.
// On the project's own, the checked-out submodules of the work tree git uses (and those inside
// them), which git status and git diff enter, are each judged the same way, from their folders;
// asked where the line names git's repository or work tree itself and there are any.
std::optional<RepositoryRisk> other_repository_risk(const ProgramRun& run, std::string_view project,
                                                    std::string_view folder, bool made, ReadBudget& budget);

}  // namespace kestrune::commands::permissions
