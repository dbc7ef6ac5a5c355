#include "knowledge/session_log_reader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/text_lines.h"
#include "base/utf8.h"
#include "knowledge/unicode_text.h"

namespace kestrune::knowledge {
namespace {

namespace fs = std::filesystem;

struct FolderEntry {
  std::string name;
  fs::path path;
};

// nullopt when the folder is absent or not a folder; the error text when it cannot be listed.
std::expected<std::optional<std::vector<FolderEntry>>, std::string> read_folder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::optional<std::vector<FolderEntry>>{};
  fs::directory_iterator it(folder, error);
  if (error) return std::unexpected("Failed to read log dir: " + error.message());
  std::vector<FolderEntry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;  // an entry that cannot be read ends nothing but itself
    entries.push_back({base::to_utf8_lossy(it->path().filename().string()), it->path()});
  }
  return std::optional(std::move(entries));
}

// A file reached through a link must still lie in the log folder.
bool stays_inside(const fs::path& folder, const fs::path& file) {
  std::error_code error;
  const fs::path real_folder = fs::canonical(folder, error);
  if (error) return false;
  const fs::path real_file = fs::weakly_canonical(file, error);
  if (error) return false;
  return real_file.parent_path() == real_folder;
}

std::expected<std::string, std::string> read_whole_file(const fs::path& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) return std::unexpected(std::strerror(EISDIR));
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::string(std::strerror(errno)));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(std::string("read error"));
  return text;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> list_session_logs(const std::string& sandbox_path) {
  auto entries = read_folder(session_log_folder(sandbox_path));
  if (!entries) return std::unexpected(entries.error());
  std::vector<std::string> names;
  if (!*entries) return names;
  for (auto& entry : **entries) {
    if (entry.name.ends_with(".jsonl")) names.push_back(std::move(entry.name));
  }
  std::sort(names.begin(), names.end(), std::greater<>());
  return names;
}

std::expected<std::vector<LogEntry>, std::string> get_session_logs(const std::string& sandbox_path,
                                                                   const std::string& session_id) {
  const fs::path folder = session_log_folder(sandbox_path);
  auto entries = read_folder(folder);
  if (!entries) return std::unexpected(entries.error());
  std::vector<LogEntry> result;
  if (!*entries) return result;

  // Names are compared, never built into a path, so no session id can reach outside the folder.
  const std::string prefix = "session-" + session_id + "-";
  const FolderEntry* chosen = nullptr;
  for (const auto& entry : **entries) {
    if (!entry.name.starts_with(prefix) || !entry.name.ends_with(".jsonl")) continue;
    if (!stays_inside(folder, entry.path)) continue;
    if (!chosen || entry.name > chosen->name) chosen = &entry;
  }
  if (!chosen) return result;

  auto text = read_whole_file(chosen->path);
  if (!text) return std::unexpected("Failed to read log: " + text.error());
  if (!base::is_valid_utf8(*text)) {
    return std::unexpected(std::string("Failed to read log: stream did not contain valid UTF-8"));
  }

  for (std::string_view line : base::split_lines(*text)) {
    if (auto entry = decode_log_entry(line)) result.push_back(std::move(*entry));
  }
  return result;
}

}  // namespace kestrune::knowledge
