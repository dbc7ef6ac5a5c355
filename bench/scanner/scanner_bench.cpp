// One static scan or one path concatenation of a folder, as a whole process. "concat" writes the
// joined text to a file, as the reference `cat` does, so both pay for the same bytes out.
//
//   scanner_bench static <folder>
//   scanner_bench concat <folder> <output file>

#include <cstdio>
#include <fstream>
#include <string>

#include "commands/scanner/scanners.h"

using namespace kestrune::commands::scanner;

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "static") {
    auto result = static_scan(StaticScanArgs{argv[2]});
    if (!result) return std::fprintf(stderr, "%s\n", result.error().c_str()), 1;
    std::printf("%zu findings in %llu files\n", result->findings.size(),
                static_cast<unsigned long long>(result->files_scanned));
    return 0;
  }
  if (mode == "concat" && argc > 3) {
    auto result = concatenate_path(argv[2], "folder");
    if (!result) return std::fprintf(stderr, "%s\n", result.error().c_str()), 1;
    std::ofstream(argv[3], std::ios::binary) << result->content;
    std::printf("%llu files, %llu bytes\n", static_cast<unsigned long long>(result->file_count),
                static_cast<unsigned long long>(result->total_bytes));
    return 0;
  }
  std::fprintf(stderr, "usage: scanner_bench static <folder> | concat <folder> <output file>\n");
  return 2;
}
