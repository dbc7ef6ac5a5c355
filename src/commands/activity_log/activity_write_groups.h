#pragma once
// Entries handed to the store while an earlier write is still under way wait together and are
// written in one request, in the order they arrived; each caller returns once its own entry is
// written (or its failure logged), exactly as with one write per entry.

#include <functional>
#include <span>

#include "commands/activity_log/activity_entry.h"
#include "db/database.h"

namespace kestrune::commands::activity_log {

// Writes what it is given, in order, and logs failures; never throws.
using GroupWrite = std::function<void(db::DatabaseHandle&, std::span<const ActivityEntry* const>)>;

// Returns once `entry` has been through `write`, alone or with the entries that waited beside it.
void write_in_group(db::DatabaseHandle& handle, const ActivityEntry& entry, const GroupWrite& write);

}  // namespace kestrune::commands::activity_log
