#include "commands/web_search/search_history_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>

#include "base/fd_writes.h"
#include "base/logger.h"
#include "base/os_errors.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "shell/plugins/atomic_file.h"

namespace kestrune::commands::web_search::search_history {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIndexName = "index.jsonl";
constexpr std::string_view kReportsName = "reports";

// The saved answers are the user's alone.
constexpr auto kFileMode = fs::perms::owner_read | fs::perms::owner_write;

const auto& logger() {
  static const auto instance = base::logger_for("kestrune_lib::commands::search_history");
  return instance;
}

// Guards the index of every store in this process.
std::mutex& index_mutex() {
  static std::mutex mutex;
  return mutex;
}

bool blank(std::string_view line) { return base::trim_whitespace(line).empty(); }

// The whole index as UTF-8 text; an error when it cannot be read or is not UTF-8.
std::expected<std::string, std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(base::os_error_text(errno ? errno : ENOENT));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::unexpected(std::string("read error"));
  std::string text = std::move(bytes).str();
  if (!base::is_valid_utf8(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return text;
}

// One file-name component, so "reports/<id>.md" stays in the reports folder.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::expected<void, std::string> append_text(const fs::path& path, std::string_view text) {
  auto appended = base::append_line(path, text, 0600);
  if (appended) return {};
  const bool opening = appended.error().step == base::AppendFailure::Step::open;
  const std::string step = opening ? "Failed to open index: " : "Failed to write index: ";
  return std::unexpected(step + base::os_error_text(appended.error().error));
}

void remove_reports(const fs::path& folder, const std::vector<SearchHistoryEntry>& entries) {
  std::set<std::string> done;
  for (const auto& entry : entries) {
    if (!is_plain_name(entry.id) || !done.insert(entry.id).second) continue;
    std::error_code ignored;
    fs::remove(folder / kReportsName / (entry.id + ".md"), ignored);
  }
}

}  // namespace

std::expected<fs::path, std::string> search_history_dir(const shell::AppHandle& app) {
  const auto data = app.app_data_dir();
  if (!data) return std::unexpected(std::string("Failed to get app data dir: no data folder could be determined"));
  const auto folder = *data / "search_history";
  std::error_code created;
  fs::create_directories(folder, created);
  if (created) logger()->warn("Failed to create search_history dir: {}", created.message());
  std::error_code error;
  auto canonical = fs::canonical(folder, error);
  if (error) return std::unexpected("Failed to resolve search_history dir: " + error.message());
  return canonical;
}

void sweep_stale_files(const shell::AppHandle& app) {
  const auto data = app.app_data_dir();
  if (!data) return;
  const auto folder = *data / "search_history";
  shell::plugins::sweep_stale_temporaries(folder);
  shell::plugins::sweep_stale_temporaries(folder / kReportsName);
}

std::expected<void, std::string> append(const shell::AppHandle& app, const SearchHistoryEntry& entry) {
  const auto folder = search_history_dir(app);
  if (!folder) return std::unexpected(folder.error());
  auto line = records::try_to_text(entry);
  if (!line) return std::unexpected("Serialize error: " + line.error());
  *line += '\n';
  std::lock_guard lock(index_mutex());
  return append_text(*folder / kIndexName, *line);
}

std::expected<fs::path, std::string> write_report(const shell::AppHandle& app, const SearchHistoryEntry& entry) {
  const auto folder = search_history_dir(app);
  if (!folder) return std::unexpected(folder.error());
  if (!is_plain_name(entry.id)) return std::unexpected("Failed to write report: invalid id \"" + entry.id + "\"");
  const auto reports = *folder / kReportsName;
  std::error_code created;
  fs::create_directories(reports, created);
  if (created) logger()->warn("Failed to create search reports dir: {}", created.message());
  const auto path = reports / (entry.id + ".md");
  if (auto written = shell::plugins::write_file_atomically(path, report_markdown(entry), kFileMode); !written)
    return std::unexpected("Failed to write report: " + written.error());
  return path;
}

std::vector<SearchHistoryEntry> load_index(const shell::AppHandle& app) {
  const auto folder = search_history_dir(app);
  if (!folder) return {};
  auto text = read_text(*folder / kIndexName);
  if (!text) return {};
  std::vector<SearchHistoryEntry> entries;
  for (auto line : base::split_lines_trim_cr(*text)) {
    if (blank(line)) continue;
    if (auto entry = records::from_text<SearchHistoryEntry>(line)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::expected<std::vector<SearchHistoryEntry>, std::string> remove_entries(
    const shell::AppHandle& app, const std::function<bool(const SearchHistoryEntry&)>& drop) {
  const auto folder = search_history_dir(app);
  if (!folder) return std::unexpected(folder.error());
  const auto index = *folder / kIndexName;
  std::vector<SearchHistoryEntry> dropped;
  {
    std::lock_guard lock(index_mutex());
    std::string text;
    std::error_code exists_error;
    if (fs::exists(index, exists_error)) {
      auto read = read_text(index);
      if (!read) return std::unexpected("Failed to read index: " + read.error());
      text = std::move(*read);
    } else if (exists_error) {
      return std::unexpected("Failed to read index: " + exists_error.message());
    }
    std::string kept;
    kept.reserve(text.size());
    for (auto line : base::split_lines_trim_cr(text)) {
      if (blank(line)) continue;
      auto entry = records::from_text<SearchHistoryEntry>(line);
      if (entry && drop(*entry)) {
        dropped.push_back(std::move(*entry));
        continue;
      }
      // A record is written again as it decodes (keys it does not know are lost); a line that does
      // not decode is kept as it is rather than thrown away.
      auto again = entry ? records::try_to_text(*entry) : std::expected<std::string, std::string>(std::string(line));
      kept.append(again ? *again : std::string(line));
      kept += '\n';
    }
    if (auto written = shell::plugins::write_file_atomically(index, kept, kFileMode); !written)
      return std::unexpected("Failed to create index: " + written.error());
  }
  remove_reports(*folder, dropped);
  return dropped;
}

std::string mode_label(const std::string& mode) {
  if (mode == "web") return "Web";
  if (mode == "x") return "X (Twitter)";
  if (mode == "both") return "Web + X";
  return mode;
}

std::string report_markdown(const SearchHistoryEntry& entry) {
  std::string text = "# " + entry.query + "\n\n";
  text += "> **" + mode_label(entry.mode) + "** search | " + entry.model + " | " + entry.timestamp + "\n\n---\n\n";
  text += entry.content + "\n";
  if (!entry.citations.empty()) {
    text += "\n---\n\n## Sources\n\n";
    for (std::size_t i = 0; i < entry.citations.size(); ++i) {
      const auto& citation = entry.citations[i];
      text += std::to_string(i + 1) + ". [" + citation + "](" + citation + ")\n";
    }
  }
  text += "\n---\n\n*" + std::to_string(entry.input_tokens) + " input / " + std::to_string(entry.output_tokens) +
          " output tokens*\n";
  return text;
}

}  // namespace kestrune::commands::web_search::search_history
