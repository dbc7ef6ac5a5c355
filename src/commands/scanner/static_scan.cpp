#include <chrono>
#include <system_error>

#include "base/logger.h"
#include "commands/scanner/line_rules.h"
#include "commands/scanner/read_text.h"
#include "commands/scanner/scan_files.h"
#include "commands/scanner/scanners.h"

namespace kestrune::commands::scanner {

std::expected<StaticScanResult, std::string> static_scan(const StaticScanArgs& args) {
  namespace fs = std::filesystem;
  const fs::path root(args.path);
  std::error_code error;
  const auto status = fs::status(root, error);
  if (error || !fs::exists(status)) return std::unexpected("Path does not exist: " + args.path);
  const auto started = std::chrono::steady_clock::now();

  std::vector<fs::path> files;
  if (fs::is_regular_file(status)) {
    files.push_back(root);
  } else if (fs::is_directory(status)) {
    files = collect_scan_files(root);
  }
  StaticScanResult result;
  for (const auto& file : files) {
    const std::string ext = lower_extension(file);
    if (!is_scanned_extension(ext)) continue;
    const auto text = read_utf8_file(file);
    if (!text) continue;
    scan_text(*text, display_path(file, root), ext, result.findings);
  }
  result.files_scanned = files.size();
  result.duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  base::logger_for("kestrune_lib::commands::scanner")
      ->info("static_scan: {} findings in {} files ({}ms)", result.findings.size(), files.size(), result.duration_ms);
  return result;
}

}  // namespace kestrune::commands::scanner
