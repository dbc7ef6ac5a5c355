// One static scan or one path concatenation of a folder, as a whole process. "concat" writes the
// joined text to a file, as the reference `cat` does, so both pay for the same bytes out. With a
// digest file, each run appends one line naming everything it answered (durations aside), so the
// script can check that every round gave the same answer.
//
//   scanner_bench static <folder> [digest file]
//   scanner_bench concat <folder> <output file> [digest file]

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/scanner/scanners.h"
#include "records/records.h"

using namespace kestrune::commands::scanner;

namespace {

void append_digest(const char* file, std::string_view mode, std::size_t hash, std::size_t count) {
  if (!file) return;
  std::ofstream(file, std::ios::app) << mode << ' ' << std::hex << hash << std::dec << ' ' << count << '\n';
}

std::size_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

// Every member of every finding, in order; cheaper than hashing their JSON text, and as strict.
std::size_t hash_of(const std::vector<ScanFinding>& findings) {
  std::size_t h = findings.size();
  const auto mix = [&h](std::size_t v) { h = (h ^ v) * 0x100000001b3ULL; };
  for (const ScanFinding& f : findings) {
    mix(hash_of(f.file));
    mix(f.line);
    mix(f.end_line ? *f.end_line + 1 : 0);
    mix(hash_of(f.severity));
    mix(hash_of(f.category));
    mix(hash_of(f.message));
    mix(f.code_snippet ? hash_of(*f.code_snippet) + 1 : 0);
  }
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "static") {
    auto result = static_scan(StaticScanArgs{argv[2]});
    if (!result) return std::fprintf(stderr, "%s\n", result.error().c_str()), 1;
    std::printf("%zu findings in %llu files\n", result->findings.size(),
                static_cast<unsigned long long>(result->files_scanned));
    append_digest(argc > 3 ? argv[3] : nullptr, mode, hash_of(result->findings),
                  result->files_scanned);
    return 0;
  }
  if (mode == "concat" && argc > 3) {
    auto result = concatenate_path(argv[2], "folder");
    if (!result) return std::fprintf(stderr, "%s\n", result.error().c_str()), 1;
    std::ofstream(argv[3], std::ios::binary) << result->content;
    std::printf("%llu files, %llu bytes\n", static_cast<unsigned long long>(result->file_count),
                static_cast<unsigned long long>(result->total_bytes));
    if (argc > 4) {
      const std::string content = std::move(result->content);
      result->content.clear();
      append_digest(argv[4], mode, hash_of(content) * 31 + hash_of(kestrune::records::to_text(*result)),
                    result->file_count);
    }
    return 0;
  }
  std::fprintf(stderr, "usage: scanner_bench static <folder> [digest file] | concat <folder> <output file> [digest file]\n");
  return 2;
}
