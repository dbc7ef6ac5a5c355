#pragma once
// Storing an activity entry in the table `activity` and pushing it live to every window; and
// the folder that activity exports go to.

#include <filesystem>

#include "commands/activity_log/activity_entry.h"
#include "shell/app_handle.h"
#include "shell/event.h"

namespace kestrune::commands::activity_log {

// One CREATE under the database handle's lock, then "activity-log-event" with the entry's JSON
// form, whether or not the write succeeded. Never fails toward the caller: a failed write is
// logged. Returns once both are done.
inline constexpr shell::PageEvent<ActivityEntry> kActivityLogEvent{"activity-log-event"};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kActivityLogEvent)};

void log_activity(shell::AppHandle& app, const ActivityEntry& entry);

// $HOME (else $TMPDIR, else /tmp) joined with .kestruneapp/activity. Creates nothing.
std::filesystem::path activity_fallback_dir();

}  // namespace kestrune::commands::activity_log
