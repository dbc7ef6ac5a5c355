#pragma once
// pnpm's package store: an installed package's files below node_modules are hard links of the
// store's entries, each named by the SHA-512 of what it holds ("v<N>/files/<2 hex>/<rest>", with
// "-exec" for an executable). A file that is the store's entry for its very content holds what a
// package holds, whatever its other names: they are the store's and those of the installs it made.

#include <sys/stat.h>

#include <filesystem>

#include "commands/permissions/read_budget.h"

namespace kestrune::commands::permissions {

// Whether the file at `real` (a real path below a node_modules folder of the project `root`, of
// `status`) is the store's entry named by its content. The content is hashed through the very
// file judged, within the call's allowance of bytes; the stores are looked for in their default
// places only (a store-dir setting is not read: a file of the project could point it anywhere).
// A file found so, whose change time lay a while before it was hashed, is known until the file
// system tells of a change to it: while its change time, modification time and size are those
// it had when it was hashed, it is not read again (any write to it and any name given to it or
// taken from it move its change time, which no program can set back).
bool is_package_store_entry(const std::filesystem::path& real, const std::filesystem::path& root,
                            const struct stat& status, ReadBudget& budget);

}  // namespace kestrune::commands::permissions
