#pragma once
// Where missions live and every read and write of their files: mission.json, context.md, the
// reference documents, the workers' notes, the task logs, review.json and the workspace behind
// its path guard. Ids name one path component each; anything else names no mission.

#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/journaled_file.h"
#include "commands/mission_control/mission_records.h"

namespace kestrune::commands::mission_control {

// $HOME (else $TMPDIR, else /tmp) / .kestruneapp; read afresh on every call, nothing created.
std::filesystem::path mc_data_dir();
std::filesystem::path missions_dir();
std::filesystem::path mission_dir(std::string_view mission_id);

// One plain name: not empty, not "." or "..", no "/" and no NUL. Every mission and task id is
// checked before a path is built from it; "Invalid mission id: " and the id where refused.
bool valid_id(std::string_view id);
std::string invalid_id_error(std::string_view id);

// ".plan/notes", "workspace" and ".logs" with every missing parent; the mission folder's path.
std::expected<std::filesystem::path, std::string> create_mission_dirs(std::string_view mission_id);
std::filesystem::path workspace_dir(std::string_view mission_id);

// Pretty JSON, written whole to a temporary file and renamed over mission.json; while the
// mission's journal is open, one record of it instead (one flush a save).
std::expected<void, std::string> save_mission(const Mission& mission);
// The same with the journal's flush left to the caller, who runs it before telling what the save holds.
std::expected<base::JournalFlush, std::string> save_mission_unflushed(const Mission& mission);
// A run's saves go to a journal beside mission.json from open to close, which writes the last
// into mission.json itself. A journal a killed run left is read by every load and written into
// mission.json by the next save. Both under mission_write_lock.
std::expected<void, std::string> open_mission_journal(std::string_view mission_id);
std::expected<void, std::string> close_mission_journal(std::string_view mission_id);
// `mission` saved as the run's last save and the journal closed, mostly by one atomic write.
std::expected<void, std::string> close_mission_journal_with(const Mission& mission);
// Nothing when mission.json cannot be read (or the id is not valid); "Parse mission.json: …"
// when it is not a mission.
std::expected<std::optional<Mission>, std::string> load_mission(std::string_view mission_id);

std::expected<void, std::string> write_mission_context(std::string_view mission_id, std::string_view text);
// context.md, empty when it cannot be read.
std::string read_mission_context(std::string_view mission_id);

// Letters and digits of any script, "-", "_" and "." stay; every other character becomes "_".
std::string sanitize_file_name(std::string_view name);
// Each document into .plan/context-files and into the workspace, under its sanitised name.
std::expected<void, std::string> copy_context_files(std::string_view mission_id, const std::vector<ContextFile>& files);
std::vector<ContextFile> list_context_files(std::string_view mission_id);

// The worker's note of a task (task id + ".md" in .plan/notes), replaced whole.
std::expected<void, std::string> write_worker_note(std::string_view mission_id, std::string_view task_id,
                                                   std::string_view content);
// Note name (file name without its ".md" endings) to content.
std::map<std::string, std::string> read_worker_notes(std::string_view mission_id);

std::expected<void, std::string> append_task_log(std::string_view mission_id, std::string_view task_id,
                                                 const TaskActivity& activity);
std::vector<TaskActivity> read_task_log(std::string_view mission_id, std::string_view task_id);

// One run's writer of a task log: lines are held in order and appended together by flush(),
// which the run calls at the end of each step and once more when it ends (the destructor too),
// so a step costs one append and no task of its own. Callable from any thread.
class TaskLogWriter {
 public:
  TaskLogWriter(std::string mission_id, std::string task_id);
  ~TaskLogWriter();
  TaskLogWriter(const TaskLogWriter&) = delete;
  TaskLogWriter& operator=(const TaskLogWriter&) = delete;

  // "Serialize activity: {}" when the activity cannot be written; nothing is held then.
  std::expected<void, std::string> add(const TaskActivity& activity);
  // append_task_log's refusals and errors; the lines that could not go are dropped.
  std::expected<void, std::string> flush();

 private:
  std::mutex mutex_;
  std::string mission_id_;
  std::string task_id_;
  std::string held_;
};

// `relative` joined to `root` and normalised, when it stays inside `root` also with every
// symbolic link on its way resolved; else "Path traversal detected".
std::expected<std::filesystem::path, std::string> resolve_within(const std::filesystem::path& root,
                                                                 std::string_view relative);
std::expected<std::string, std::string> read_workspace_file(std::string_view mission_id, std::string_view relative);
std::expected<void, std::string> write_workspace_file(std::string_view mission_id, std::string_view relative,
                                                      std::string_view content);
// Names (folders with "/"), sorted; empty for a refused or missing folder.
std::vector<std::string> list_workspace_dir(std::string_view mission_id, std::string_view relative);

std::expected<void, std::string> save_review(std::string_view mission_id, const MissionReview& review);
std::optional<MissionReview> load_review(std::string_view mission_id);

// Every mission whose mission.json decodes, newest first (equal times keep the folder's order).
std::vector<Mission> list_missions();

// Removes the mission folder with everything in it.
std::expected<void, std::string> delete_mission_files(std::string_view mission_id);

// Removes the temporary files that whole-file saves of missions and research sessions leave when
// their writer is killed before the rename ("mission.json.tmp-{pid}-{n}" and the like, of a
// process that is gone). Called at start, before anything saves.
void sweep_stale_files();

}  // namespace kestrune::commands::mission_control
