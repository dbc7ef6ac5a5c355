// unified_diff of two files as a whole process, timed beside diff -U5 of the same files
// (bench/edit_tools/run_edit_bench.sh).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "commands/edit_tools/unified_diff.h"

namespace {
std::string read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OLD NEW\n", argv[0]);
    return 2;
  }
  const std::string diff = kestrune::commands::edit_tools::unified_diff(argv[2], read(argv[1]), read(argv[2]), 5);
  std::fwrite(diff.data(), 1, diff.size(), stdout);
  return 0;
}
