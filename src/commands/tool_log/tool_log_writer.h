#pragma once
// The one way into the tool-use log: a file line, a process log line and an activity entry per
// call, written by detached tasks so that the caller never waits or fails.

#include <string>

#include "commands/tool_log/tool_log_entry.h"
#include "shell/app_handle.h"

namespace kestrune::commands::tool_log {

// Hands `entry` over and returns at once. Before the data folder is known the file line is
// dropped with a warning; the activity entry is written either way.
void log_tool_use(ToolLogEntry entry, shell::AppHandle& app);

// Appends `entry` as one compact JSON line to dir/logs/tool-use.jsonl in a single write; the
// folder is made owner-only (0700) and the file owner-only (0600) when they are created.
// Failures drop the line.
void append_tool_log_line(const ToolLogEntry& entry, const std::string& dir);

}  // namespace kestrune::commands::tool_log
