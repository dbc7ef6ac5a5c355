#pragma once
// Where arenas live on disk and how their files are read and written: arena.json (written to a
// temporary file and renamed) and one JSON-lines activity log per agent in the private .logs
// folder. Ids from outside name one file or folder only; anything else names no arena.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/worktree/arena_records.h"

namespace kestrune::commands::worktree {

// $HOME (else $TMPDIR, else /tmp) / .kestruneapp / arenas; a variable set but empty counts.
std::filesystem::path arenas_dir();
std::filesystem::path arena_dir(std::string_view arena_id);
std::filesystem::path arena_file(std::string_view arena_id);
std::filesystem::path logs_dir(std::string_view arena_id);
std::string agent_worktree_dir(std::string_view arena_id, std::string_view name);
std::filesystem::path agent_log_file(std::string_view arena_id, std::string_view agent_id);

// One plain name: not empty, not "." or "..", no "/" and no NUL.
bool is_single_name(std::string_view id);

// "YYYY-MM-DDTHH:MM:SSZ" now (1970-01-01T00:00:00Z before the epoch), and the same for a time.
std::string now_iso8601();
std::string iso8601_of(std::int64_t unix_seconds);

namespace store {

// Nothing when there is no arena (missing file, bad id); "Read arena.json: …" when it cannot be
// read as UTF-8 text, "Parse arena.json: …" when it is no arena.
std::expected<std::optional<Arena>, std::string> load_arena(std::string_view arena_id);

// Pretty JSON to a temporary file beside arena.json, then renamed over it.
std::expected<void, std::string> save_arena(const Arena& arena);

// One compact line at the end of the agent's log (created 0600; the folder is not created).
std::expected<void, std::string> append_activity(std::string_view arena_id, std::string_view agent_id,
                                                 const AgentActivity& activity);

// The log's entries in file order; lines that do not decode are skipped; no file, no entries.
std::vector<AgentActivity> read_activity_log(std::string_view arena_id, std::string_view agent_id);

// The entries of a log text, lines that do not decode skipped.
std::vector<AgentActivity> parse_activity_log(std::string_view text);

// Every arena whose arena.json decodes, newest first (ties keep the folder's order).
std::vector<Arena> list_arenas();

}  // namespace store

}  // namespace kestrune::commands::worktree
