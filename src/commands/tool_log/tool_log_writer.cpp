/*
 * Turns one finished tool call into three records: an activity entry, a line in the process log
 * and a JSON line in the tool-use log file. log_tool_use builds the activity entry, queues the
 * file line and leaves both writes to spawned tasks. The queue is shared by the whole process, and
 * whichever task holds the write lock drains it front to back, so lines reach the file in the
 * order they were queued.
 */
#include "commands/tool_log/tool_log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>

#include "base/fd_writes.h"
#include "base/logger.h"
#include "commands/activity_log/activity_writer.h"
#include "platform/tool_log_dir.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::tool_log {
namespace {

const auto& logger() {
  static const auto instance = base::logger_for("kestrune_lib::commands::tool_log");
  return instance;
}

bool failed(const ToolLogEntry& entry) { return entry.status == "error"; }

std::string error_or_unknown(const ToolLogEntry& entry) { return entry.error ? *entry.error : "unknown"; }

std::string activity_summary(const ToolLogEntry& entry) {
  if (failed(entry)) {
    return entry.tool + " failed: " + error_or_unknown(entry) + " (" + std::to_string(entry.duration_ms) + "ms)";
  }
  // An empty provider reads as "direct": tool "draw" without one, 40 ms and two images give "draw
  // via direct (40ms), 2 image(s)".
  std::string summary = entry.tool + " via " + (entry.provider.empty() ? "direct" : entry.provider) + " (" +
                        std::to_string(entry.duration_ms) + "ms)";
  if (entry.images_count) summary += ", " + std::to_string(*entry.images_count) + " image(s)";
  return summary;
}

activity_log::ActivityEntry activity_of(const ToolLogEntry& entry) {
  auto activity =
      activity_log::activity_entry_info(entry.source, "", entry.source, "tool_call", activity_summary(entry));
  activity.level = failed(entry) ? "error" : "info";
  activity.tool = entry.tool;
  if (!entry.model.empty()) activity.model = entry.model;
  activity.cost = entry.cost;
  activity.route = entry.route;
  activity.details = "input: " + entry.input_summary + "\noutput: " + entry.output_summary;
  return activity;
}

// Each missing folder of `folder` made with `mode`; existing ones are left as they are.
void make_folders(const std::filesystem::path& folder, mode_t mode) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return;
  // Parents first, because mkdir makes one level only. The root is its own parent, so the
  // comparison ends the recursion there.
  if (folder.has_parent_path() && folder.parent_path() != folder) make_folders(folder.parent_path(), mode);
  ::mkdir(folder.c_str(), mode);
}

// Lines are written off the caller's thread but in the order they were logged: each task writes
// every line queued so far, oldest first, one task at a time.
struct PendingLines {
  std::mutex queue_mutex;
  std::deque<std::pair<ToolLogEntry, std::string>> queue;
  // Held for a whole drain and taken before queue_mutex, which is held just to push or pop; a
  // caller that logs meanwhile does not wait for the disk.
  std::mutex write_mutex;
};

PendingLines& pending() {
  static PendingLines lines;
  return lines;
}

void write_pending_lines() {
  auto& lines = pending();
  std::lock_guard writing(lines.write_mutex);
  for (;;) {
    std::pair<ToolLogEntry, std::string> next;
    {
      std::lock_guard lock(lines.queue_mutex);
      // Empty is normal for a late task: an earlier one has already written its line.
      if (lines.queue.empty()) return;
      next = std::move(lines.queue.front());
      lines.queue.pop_front();
    }
    append_tool_log_line(next.first, next.second);
  }
}

}  // namespace

void append_tool_log_line(const ToolLogEntry& entry, const std::string& dir) {
  const std::filesystem::path path = tool_log_path(dir);
  make_folders(path.parent_path(), 0700);
  auto text = records::try_to_text(entry);
  // An entry that cannot be turned into text is dropped here, before anything reaches the file.
  if (!text) return;
  *text += '\n';
  // One write per line: appends of concurrent writers never interleave within a line.
  (void)base::append_line(path, *text, 0600);
}

void log_tool_use(ToolLogEntry entry, shell::AppHandle& app) {
  // Built first, since `entry` is moved into the queue further down.
  auto activity = activity_of(entry);
  runtime::spawn(
      [app = app.shared_from_this(), activity = std::move(activity)] { activity_log::log_activity(*app, activity); },
      "tool-use activity entry");

  auto dir = platform::tool_log_dir();
  if (!dir) {
    logger()->warn("[tool_log] not initialized, dropping entry for {}", entry.tool);
    return;
  }
  if (failed(entry)) {
    logger()->error("[tool:{}] {} provider={} error={} ({}ms)", entry.tool, entry.source, entry.provider,
                    error_or_unknown(entry), entry.duration_ms);
  } else {
    logger()->info("[tool:{}] {} provider={} model={} ({}ms)", entry.tool, entry.source, entry.provider, entry.model,
                   entry.duration_ms);
  }
  {
    // Queued before the spawn, so the new task finds this line unless an earlier task has already
    // taken it.
    auto& lines = pending();
    std::lock_guard lock(lines.queue_mutex);
    lines.queue.emplace_back(std::move(entry), std::move(*dir));
  }
  runtime::spawn(write_pending_lines, "tool-use log line");
}

}  // namespace kestrune::commands::tool_log
