#include "commands/web_search/search_history_commands.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "base/logger.h"
#include "base/uuid.h"
#include "commands/usage/iso_time.h"
#include "commands/web_search/search_history_store.h"
#include "shell/plugins/atomic_file.h"

namespace kestrune::commands::web_search {
namespace fs = std::filesystem;

namespace {

// An export is for reading and sharing outside the application.
constexpr auto kExportMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read;

SearchHistoryEntry entry_of(SearchAnswerFields answer, std::string id) {
  SearchHistoryEntry entry;
  entry.id = std::move(id);
  entry.query = std::move(answer.query);
  entry.mode = std::move(answer.mode);
  entry.content = std::move(answer.content);
  entry.citations = std::move(answer.citations);
  entry.model = std::move(answer.model);
  entry.input_tokens = answer.input_tokens;
  entry.output_tokens = answer.output_tokens;
  entry.timestamp = usage::now_iso8601();
  return entry;
}

// The page names the file: an absolute path whose folder exists; links in the folder's path are
// resolved, and the file itself is replaced whole, never written through.
std::expected<fs::path, std::string> export_target(const std::string& text) {
  const fs::path given(text);
  if (!given.is_absolute()) return std::unexpected(std::string("the path must be absolute"));
  const auto name = given.filename();
  if (name.empty() || name == "." || name == "..") return std::unexpected(std::string("the path names no file"));
  std::error_code error;
  const auto folder = fs::canonical(given.parent_path(), error);
  if (error) return std::unexpected(error.message());
  if (!fs::is_directory(folder, error)) return std::unexpected(std::string("Not a directory"));
  auto target = folder / name;
  if (fs::is_directory(fs::symlink_status(target, error))) return std::unexpected(std::string("Is a directory"));
  return target;
}

}  // namespace

std::vector<SearchHistoryEntry> list_search_history(const shell::AppHandle& app) {
  auto entries = search_history::load_index(app);
  std::ranges::stable_sort(entries, [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
  return entries;
}

std::expected<SearchHistoryEntry, std::string> save_search_history(const shell::AppHandle& app,
                                                                   SearchAnswerFields answer) {
  auto entry = entry_of(std::move(answer), base::uuid_v4_text());
  if (auto appended = search_history::append(app, entry); !appended) return std::unexpected(appended.error());
  if (auto written = search_history::write_report(app, entry); !written) {
    static const auto logger = base::logger_for("kestrune_lib::commands::search_history");
    logger->warn("Failed to write search report: {}", written.error());
  }
  return entry;
}

std::expected<void, std::string> delete_search_entry(const shell::AppHandle& app, const std::string& id) {
  auto removed = search_history::remove_entries(app, [&](const SearchHistoryEntry& entry) { return entry.id == id; });
  if (!removed) return std::unexpected(removed.error());
  return {};
}

std::expected<std::uint64_t, std::string> delete_search_entries(const shell::AppHandle& app,
                                                                const std::vector<std::string>& ids) {
  const std::set<std::string, std::less<>> wanted(ids.begin(), ids.end());
  auto removed = search_history::remove_entries(
      app, [&](const SearchHistoryEntry& entry) { return wanted.contains(entry.id); });
  if (!removed) return std::unexpected(removed.error());
  return removed->size();
}

std::expected<void, std::string> clear_search_history(const shell::AppHandle& app) {
  auto removed = search_history::remove_entries(app, [](const SearchHistoryEntry&) { return true; });
  if (!removed) return std::unexpected(removed.error());
  return {};
}

std::expected<void, std::string> export_search_md(const std::string& path, SearchAnswerFields answer) {
  const auto entry = entry_of(std::move(answer), "");
  auto target = export_target(path);
  if (!target) return std::unexpected("Failed to write: " + target.error());
  if (auto written = shell::plugins::write_file_atomically(*target, search_history::report_markdown(entry),
                                                           kExportMode);
      !written)
    return std::unexpected("Failed to write: " + written.error());
  return {};
}

}  // namespace kestrune::commands::web_search
