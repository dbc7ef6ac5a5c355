#include "commands/agent/utilities/batch_results_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/utf8.h"

namespace kestrune::commands::agent::utilities {

std::expected<std::string, std::string> save_batch_results(std::string_view project, std::string_view batch_id,
                                                           std::span<const batch::BatchResultRow> rows) {
  const std::filesystem::path folder = std::filesystem::path(project) / ".kestrune" / "batches";
  const std::filesystem::path file = folder / (std::string(batch_id) + "_results.jsonl");
  if (batch_id.find('/') != std::string_view::npos || batch_id.find('\0') != std::string_view::npos)
    return std::unexpected("Failed to open results file: Path '" + file.string() + "' is outside allowed directories");
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);  // a failure shows when the file is opened
  std::ofstream out(file, std::ios::app | std::ios::binary);
  if (!out) return std::unexpected(std::string("Failed to open results file: ") + std::strerror(errno));
  for (const auto& row : rows) {
    std::string line;
    try {
      line = batch::serialize_batch_result(row);
    } catch (...) {
      continue;
    }
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  return base::to_utf8_lossy(file.string());
}

}  // namespace kestrune::commands::agent::utilities
