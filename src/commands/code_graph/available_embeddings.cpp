/*
 * Collects the embedding files lying directly in a few folders and returns them as one name-sorted
 * JSON list. The folder list is built first, from the program's location and the working folder,
 * and the scan then visits the folders in that order. File system errors are not reported: a
 * folder that cannot be read ends its own scan, and a size that cannot be read shows as 0.
 */
#include "commands/code_graph/available_embeddings.h"

#include <algorithm>
#include <set>
#include <string>

#include <sys/stat.h>

#include "base/utf8.h"

namespace kestrune::commands::code_graph {

namespace fs = std::filesystem;

nlohmann::json list_embedding_files(const std::vector<fs::path>& folders) {
  struct Entry {
    std::string name;
    std::string path;
    std::uint64_t size;
  };
  std::vector<Entry> entries;
  std::set<std::string> seen;
  for (const auto& folder : folders) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) continue;
    fs::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
      const std::string file_name = it->path().filename().string();
      const auto dot = file_name.rfind('.');
      // The last dot decides, so "a.b.jsonl" gives the name "a.b", while ".jsonl" alone and
      // "a.JSONL" are passed over.
      if (dot == std::string::npos || dot == 0 || file_name.substr(dot + 1) != "jsonl") continue;
      const std::string stem = file_name.substr(0, dot);
      const std::string path = base::to_utf8_lossy(it->path().string());
      // Two of the folders can be the same one, as when the program is started from its own
      // folder; the path text keeps a file from being listed twice.
      if (!seen.insert(path).second) continue;
      std::error_code size_error;
      const auto status = fs::symlink_status(it->path(), size_error);
      std::uint64_t size = 0;
      if (!size_error && fs::is_symlink(status)) {
        struct stat info{};
        // The link's own size, not its target's.
        if (::lstat(it->path().c_str(), &info) == 0) size = static_cast<std::uint64_t>(info.st_size);
      } else if (!size_error) {
        auto bytes = fs::file_size(it->path(), size_error);
        if (!size_error) size = bytes;
      }
      entries.push_back(Entry{base::is_valid_utf8(stem) ? stem : "unknown", path, size});
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  nlohmann::json out = nlohmann::json::array();
  for (const auto& entry : entries) out.push_back(nlohmann::json::array({entry.name, entry.path, entry.size}));
  return out;
}

std::vector<fs::path> embedding_folders() {
  std::vector<fs::path> folders;
  std::error_code error;
  const auto program = fs::read_symlink("/proc/self/exe", error);
  if (!error && program.has_parent_path()) folders.push_back(program.parent_path() / ".embeddings");
  const auto cwd = fs::current_path(error);
  if (!error) {
    folders.push_back(cwd / ".embeddings");
    // The parent of "/" is "/" itself, so the second test keeps the root from being added twice.
    if (cwd.has_parent_path() && cwd.parent_path() != cwd) folders.push_back(cwd.parent_path() / ".embeddings");
  }
  return folders;
}

nlohmann::json list_available_embeddings() { return list_embedding_files(embedding_folders()); }

}  // namespace kestrune::commands::code_graph
