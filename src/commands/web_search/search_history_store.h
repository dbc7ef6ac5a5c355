#pragma once
// The saved search answers: "search_history/index.jsonl" under the data folder, one entry per
// line, and a Markdown copy of each entry in "search_history/reports/<id>.md".
//
// Appends and rewrites take one process-wide lock, so an append never falls between a delete's
// read and its rewrite. A rewrite goes through a temporary file and a rename, keeps the lines it
// cannot decode, and refuses to touch an index that exists but cannot be read.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/web_search/search_history_entry.h"
#include "shell/app_handle.h"

namespace kestrune::commands::web_search::search_history {

// The store's canonical folder, made when missing.
std::expected<std::filesystem::path, std::string> search_history_dir(const shell::AppHandle& app);

std::expected<void, std::string> append(const shell::AppHandle& app, const SearchHistoryEntry& entry);

// Writes the entry's Markdown copy; answers its path.
std::expected<std::filesystem::path, std::string> write_report(const shell::AppHandle& app,
                                                               const SearchHistoryEntry& entry);

// Every readable entry in file order; never fails (an unreadable store reads as empty).
std::vector<SearchHistoryEntry> load_index(const shell::AppHandle& app);

// Rewrites the index without the entries `drop` picks (undecodable lines stay) and removes their
// Markdown copies; answers the entries dropped.
std::expected<std::vector<SearchHistoryEntry>, std::string> remove_entries(
    const shell::AppHandle& app, const std::function<bool(const SearchHistoryEntry&)>& drop);

// Removes the temporary files that saves of the index or of a Markdown copy, cut short by a run
// that has ended, left in the store's folders; makes no folder.
void sweep_stale_files(const shell::AppHandle& app);

std::string report_markdown(const SearchHistoryEntry& entry);

// "Web", "X (Twitter)", "Web + X", or the mode itself.
std::string mode_label(const std::string& mode);

}  // namespace kestrune::commands::web_search::search_history
