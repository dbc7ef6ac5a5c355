#include "commands/batch/batch_results_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/fd_writes.h"
#include "base/utf8.h"
#include "records/records.h"

namespace kestrune::commands::batch {

std::expected<std::string, std::string> save_batch_results(std::string_view project, std::string_view batch_id,
                                                           std::span<const BatchResult> rows) {
  std::string lines;
  for (const auto& row : rows) {
    auto line = records::try_to_text(row);
    if (!line) continue;
    lines += *line;
    lines += '\n';
  }
  return save_batch_result_lines(project, batch_id, lines);
}

std::expected<std::string, std::string> save_batch_result_lines(std::string_view project, std::string_view batch_id,
                                                                std::string_view lines) {
  const std::filesystem::path folder = std::filesystem::path(project) / ".kestrune" / "batches";
  const std::filesystem::path file = folder / (std::string(batch_id) + "_results.jsonl");
  if (batch_id.find('/') != std::string_view::npos || batch_id.find('\0') != std::string_view::npos)
    return std::unexpected("Failed to open results file: Path '" + file.string() + "' is outside allowed directories");
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);  // a failure shows when the file is opened
  // Only a file that cannot be opened is reported.
  auto appended = base::append_line(file, lines, 0666);
  if (!appended && appended.error().step == base::AppendFailure::Step::open)
    return std::unexpected(std::string("Failed to open results file: ") + std::strerror(appended.error().error));
  return base::to_utf8_lossy(file.string());
}

}  // namespace kestrune::commands::batch
