/*
 * Finds the files an ingest will parse and gives them their project-relative names. The walk
 * returns files in no fixed order, so the list is filtered by language and then sorted, which
 * gives the same order for the same tree.
 */
#include "ingest/source_files.h"

#include <algorithm>

#include "base/utf8.h"
#include "ingest/languages/language.h"
#include "ingest/walk/folder_walk.h"

namespace kestrune::ingest {

std::vector<std::filesystem::path> collect_source_files(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (auto& path : walk::walk_files(folder)) {
    const std::string name = path.filename().string();
    // The extension is a view, so name is kept as a local that outlives it.
    const std::string_view extension = languages::extension_of(name);
    if (!base::is_valid_utf8(extension)) continue;
    if (languages::from_extension(extension) == languages::Language::Unknown) continue;
    files.push_back(std::move(path));
  }
  // path's own ordering compares component by component: a/b.go before a-b.go.
  std::ranges::sort(files);
  return files;
}

std::string relative_path(const std::filesystem::path& path, const std::string& folder) {
  const std::filesystem::path base(folder);
  auto p = path.begin();
  bool under = true;
  for (auto b = base.begin(); b != base.end(); ++b) {
    if (b->empty()) continue;  // the empty last element of a trailing "/"
    // With folder "/p/app/", "/p/app/src/a.go" gives "src/a.go", while "/p/application/a.go"
    // differs at the component "application" and is returned whole.
    if (p == path.end() || *p != *b) {
      under = false;
      break;
    }
    ++p;
  }
  std::filesystem::path rest;
  if (under) {
    for (; p != path.end(); ++p) rest /= *p;
  } else {
    rest = path;
  }
  return base::to_utf8_lossy(rest.string());
}

}  // namespace kestrune::ingest
