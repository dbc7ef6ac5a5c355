// One fuzzy edit as a whole process: edit_file fuzzy-matches SEARCH_FILE's block in FILE,
// replaces it with REPLACE_FILE's text, writes the file and makes the diff. Timed beside GNU
// sed -i making the same change plus diff -u (bench/edit_tools/run_edit_bench.sh).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "commands/edit_tools/edit_matching.h"

namespace {
std::string read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

int main(int argc, char** argv) {
  using namespace kestrune::commands::edit_tools;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FILE SEARCH_FILE REPLACE_FILE\n", argv[0]);
    return 2;
  }
  const auto outcome = edit_file_replace(argv[1], read(argv[2]), read(argv[3]), MatchMode::fuzzy, 3, false);
  std::fwrite(outcome.diff.data(), 1, outcome.diff.size(), stdout);
  return outcome.written ? 0 : 1;
}
