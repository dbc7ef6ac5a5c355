#pragma once
// The local copy of a mission: one indented JSON file per mission in ".kestrune/missions" below
// its sandbox. Every load-modify-save of a copy goes through update_sandbox_mission, which holds
// that copy's lock across the three steps so a pause, a cancel and the orchestrator never lose
// each other's change; each save replaces the file whole, so a crash leaves the old copy or the new.
// While a run has the copy's journal open, each save is one record of it instead (one flush), and
// every load reads the last.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/journaled_file.h"
#include "commands/missions/remote_mission.h"

namespace kestrune::commands::missions {

// "{sandbox without trailing /}/.kestrune/missions/{id}.json".
std::string mission_file_path(std::string_view sandbox_path, std::string_view mission_id);

// Below the mission's own sandboxPath under its own id; "Invalid mission id: {}" before any file
// is touched, "Failed to create missions dir: {}", "Failed to serialize mission: {}",
// "Failed to write mission file: {}".
std::expected<void, std::string> save_sandbox_mission(const RemoteMission& mission);

// The same into the copy named by the mission's id below `sandbox_path`, whatever sandboxPath
// the record carries.
std::expected<void, std::string> store_sandbox_mission(std::string_view sandbox_path, const RemoteMission& mission);

// "Invalid mission id: {}", "Failed to read mission file: {}", "Failed to parse mission: {}".
std::expected<RemoteMission, std::string> load_sandbox_mission(std::string_view sandbox_path,
                                                               std::string_view mission_id);

// The text one caller's last update saved and, once read_ahead has run, the copy parsed from
// it: its next update takes that copy instead of parsing the same text again, as long as the
// stored text is still exactly that one (any other writer's save changes it).
struct CopyReadAhead {
  std::string text;
  std::optional<RemoteMission> mission;
  // Parses `text` (meant for while the caller waits on other work); a text that does not parse
  // is left to the next load, which reports it.
  void read_ahead();
};

// Loads the copy, lets `change` edit it and saves it, all under the copy's lock; a failed change
// saves nothing. Answers the mission as saved. Given `flush`, the save's journal flush is left
// in it for the caller to run before telling what the save holds. Given `ahead`, the load may
// take its parsed copy and the save leaves its text there.
std::expected<RemoteMission, std::string> update_sandbox_mission(
    std::string_view sandbox_path, std::string_view mission_id,
    const std::function<std::expected<void, std::string>(RemoteMission&)>& change,
    base::JournalFlush* flush = nullptr, CopyReadAhead* ahead = nullptr);

// A run's saves of the copy go to a journal beside it from open to close, which writes the last
// into the copy itself. A journal a killed run left is read by every load and written into the
// copy by the next save. "Failed to write mission file: {}".
std::expected<void, std::string> open_sandbox_journal(std::string_view sandbox_path, std::string_view mission_id);
std::expected<void, std::string> close_sandbox_journal(std::string_view sandbox_path, std::string_view mission_id);

}  // namespace kestrune::commands::missions
