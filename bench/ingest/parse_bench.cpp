// Parse and extraction throughput of the eight front ends over a real tree: every source file of
// the folder parsed with its code stored, `rounds` times. Prints one JSON line with files, bytes,
// records, seconds and the rates. Timed as a whole process beside parse_baseline.mjs, which runs
// the same query texts over the same files with the npm tree-sitter package under Node.js.
//
//   parse_bench <folder> [rounds]

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ingest/languages/language.h"
#include "ingest/languages/parse_file.h"
#include "ingest/walk/folder_walk.h"

using namespace kestrune::ingest;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: parse_bench <folder> [rounds]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 1;
  std::vector<std::pair<std::filesystem::path, languages::Language>> files;
  std::uintmax_t bytes = 0;
  for (const auto& path : walk::walk_files(argv[1])) {
    const auto language = languages::from_extension(languages::extension_of(path.filename().string()));
    if (language == languages::Language::Unknown) continue;
    files.emplace_back(path, language);
    bytes += std::filesystem::file_size(path);
  }
  std::uint64_t records = 0, calls = 0, failures = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    for (const auto& [path, language] : files) {
      auto parsed = languages::parse_file(path.string(), path.filename().string(), language, true);
      if (!parsed) {
        ++failures;
        continue;
      }
      records += parsed->functions.size();
      calls += parsed->calls.size();
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double total_files = static_cast<double>(files.size()) * rounds;
  std::printf("{\"files\":%zu,\"bytes\":%ju,\"rounds\":%d,\"records\":%llu,\"calls\":%llu,\"failures\":%llu,"
              "\"seconds\":%.3f,\"files_per_s\":%.1f,\"mb_per_s\":%.2f}\n",
              files.size(), bytes, rounds, static_cast<unsigned long long>(records),
              static_cast<unsigned long long>(calls), static_cast<unsigned long long>(failures), seconds,
              total_files / seconds, static_cast<double>(bytes) * rounds / 1e6 / seconds);
  return 0;
}
