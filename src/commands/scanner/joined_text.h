#pragma once
// The joined text of concatenate_path: each file as "## <path>\n\n```<language>\n<text>\n```\n\n",
// in the given order, files that can't be read or aren't UTF-8 left out.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/scanner/scan_records.h"

namespace kestrune::commands::scanner {

struct JoinedText {
  std::string content;
  std::vector<ConcatenatedFile> files;  // those in the text, in its order
  std::uint64_t total_bytes = 0;
  std::uint64_t total_lines = 0;
};

// `shown(file)` is the path a file's heading shows.
JoinedText join_files(const std::vector<std::filesystem::path>& files,
                      const std::function<std::string(const std::filesystem::path&)>& shown);

// Lines as an editor counts them: one per '\n', and one more for text after the last.
std::uint64_t count_lines(std::string_view text);

}  // namespace kestrune::commands::scanner
