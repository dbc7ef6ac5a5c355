#pragma once
// A regular file of more than one name (a hard link) is one file under each of them: read by a
// name inside the project it gives what it holds under a name outside the project, or under a
// protected one (".env"). Judging the name read is not enough; what else is known of the file's
// names is judged here. Reads the file system within the call's budget.

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

#include "commands/permissions/read_budget.h"

namespace kestrune::commands::permissions {

// Notes in `budget.linked` the file at `real` (a real path inside the real project `root`, its
// name judged already) when it has more than one name and its other names are not all known to
// be harmless. Known harmless are names inside the project that match no protected pattern, when
// all of them are found (other_names.h: around the file, in git's index, in the rest of the
// project within the call's allowance); and for a file below a node_modules folder that is pnpm's
// package store entry for its very content (package_store.h), the store's own name and those of
// the installs it made. Nothing is noted for a file of one name, or no regular file.
void note_other_names(const std::filesystem::path& real, const std::filesystem::path& root, std::string_view written,
                      ReadBudget& budget);

// The same for a file whose status (links not followed) the caller took already, as a walk does
// of each entry on its open folder: nothing more is read of a file of one name.
void note_other_names(const std::filesystem::path& real, const struct stat& status, const std::filesystem::path& root,
                      std::string_view written, ReadBudget& budget);

// The same, judged once the caller has seen every name it notes (settle_other_names): a file
// that a listing names under two names is then found where the listing named it.
void defer_other_names(const std::filesystem::path& real, const struct stat& status, const std::filesystem::path& root,
                       std::string_view written, ReadBudget& budget);
void settle_other_names(ReadBudget& budget);

// "'h.txt' is another name of a file (a hard link) ...": why a call reading such files is asked.
std::string other_names_text(std::string_view written);

}  // namespace kestrune::commands::permissions
