// One find in files over a folder, printing every match as "file:line:column" so the result can
// be compared with ripgrep's --no-heading -n --column -m1-per-line form.
//   fs_search_bench QUERY FOLDER
#include <cstdio>
#include <string>

#include "commands/fs/fs_commands.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fs_search_bench QUERY FOLDER\n");
    return 2;
  }
  kestrune::commands::fs::SearchQuery query{argv[2], argv[1], true, false, UINT64_MAX};
  auto matches = kestrune::commands::fs::fs_search_in_files(query);
  if (!matches) {
    std::fprintf(stderr, "%s\n", matches.error().c_str());
    return 1;
  }
  std::string out;
  for (const auto& m : *matches)
    out += m.file_path + ":" + std::to_string(m.line) + ":" + std::to_string(m.column) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
