#pragma once
// What a git command may print of the files kept in its repository (history, index, work tree),
// judged by the file tools' rules, so that a remembered git command is no way around them: a
// REV:PATH word by its path, and for the forms that print file contents (the patches of log, show
// and diff, cat-file -p, archive, grep, status -v, the hunks of add -p, stash show, format-patch,
// ...) the file names git itself lists for what they print: the same revisions, limits and
// pathspecs listed by name, and where git prints a submodule's own changes (diff.submodule=diff,
// --submodule=diff, grep's --recurse-submodules or submodule.recurse) the names listed inside
// it. A name git lists (or a REV:PATH word's path) whose file in the work tree has more than one
// name (a hard link) is judged as a reader of that file is (linked_files.h), in every form: the
// work tree's forms print what the file holds, and a commit's blob of that name may hold what it
// held when it was added, which nothing git lists tells apart. Runs git in the folder the command
// runs in, read-only, bounded by the call's budget and a time, and with none of the repository's
// settings that start a program; each listed name is looked at once in the work tree.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/permissions/command_reading.h"
#include "commands/permissions/read_budget.h"

namespace kestrune::commands::permissions {

// Nothing for a command that is not git's, prints no kept file, or prints only files inside
// `project` that the file tools let through (those of several names noted in `budget.linked`
// where their other names are not known to be harmless). Otherwise the reason, in the file rules' texts:
// "'{}' matches denied pattern '{}'", "'{}' names a path outside the project", "'{}' cannot be
// read before it runs" (a blob named by its id, object names read from standard input, git
// failing or taking longer than the call's budget leaves), or past_listed_names_text (more names
// than the budget leaves).
// `folder`: where the command runs (the project, or where a cd earlier on the line leads); empty
// when that cannot be told, and then a form that prints files is asked.
std::optional<std::string> git_outside(const ProgramRun& run, std::string_view project, std::string_view folder,
                                       ReadBudget& budget);

// The folders `git submodule foreach` runs its command in, from the repository at `folder`: every
// checked-out submodule, and those inside them (for --recursive, or a foreach of a foreach's
// text). Nothing when git could not say in the call's budget. With `whole_tree`, those of the
// whole work tree whatever folder of it `folder` is, as git status and git diff enter them.
std::optional<std::vector<std::string>> submodule_folders(std::string_view folder, ReadBudget& budget,
                                                          bool whole_tree = false);

}  // namespace kestrune::commands::permissions
