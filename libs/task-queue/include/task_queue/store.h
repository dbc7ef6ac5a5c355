#pragma once
// A queue on disk: the whole task list in "queue.json" and one line per event in
// "activity.jsonl", both directly in the queue's persistence folder.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "task_queue/records.h"

namespace task_queue::store {

// The stored list, with every task found running put back to pending. Never fails: a missing,
// unreadable or bad file gives an empty list (a bad one logs "Failed to parse queue.json,
// starting fresh"). Temporary files of saves a run that has ended left behind are removed first.
std::vector<QueueTask> load(const std::filesystem::path& folder);

// Rewrites queue.json whole: a temporary file, flushed, then renamed over the old one, so a
// crash mid-save leaves the previous list rather than a cut one.
std::expected<void, std::string> save(const std::filesystem::path& folder, const std::vector<QueueTask>& tasks);

// Appends the event's compact JSON and a line break to activity.jsonl in one write.
std::expected<void, std::string> append_activity(const std::filesystem::path& folder, const QueueEvent& event);

}  // namespace task_queue::store
