/*
 * Runs the static scan over one file or over the collected files of a folder. The file list is cut
 * into blocks, scan_block writes each block's findings into that block's own vector, and
 * static_scan joins the vectors in block order. The findings therefore follow the order of the
 * file list, whatever order the blocks finish in. The summary with its counts and time is logged
 * just before the return.
 */
#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "base/logger.h"
#include "commands/scanner/file_blocks.h"
#include "commands/scanner/line_rules.h"
#include "commands/scanner/read_text.h"
#include "commands/scanner/scan_files.h"
#include "commands/scanner/scanners.h"

namespace kestrune::commands::scanner {
namespace {

constexpr std::size_t kFilesPerBlock = 32;

// The findings of files[begin, end) in file order; each file read once into one reused buffer.
void scan_block(const std::vector<std::filesystem::path>& files, std::size_t begin, std::size_t end,
                const std::filesystem::path& root, std::vector<ScanFinding>& out) {
  std::string text;
  for (std::size_t i = begin; i < end; ++i) {
    const std::string ext = lower_extension(files[i]);
    // The extension is tested first, so a file without rules for it is never opened.
    if (!is_scanned_extension(ext) || !read_file_into(files[i], text)) continue;
    // `out` gathers the whole block, so this marks where the current file's findings start; the
    // loop below names just those.
    const std::size_t before = out.size();
    if (!scan_text_if_utf8(text, {}, ext, out) || out.size() == before) continue;
    // Most files have no finding, so the path is shown only for those that do.
    const std::string shown = display_path(files[i], root);
    for (std::size_t k = before; k < out.size(); ++k) out[k].file = shown;
  }
}

}  // namespace

std::expected<StaticScanResult, std::string> static_scan(const StaticScanArgs& args) {
  namespace fs = std::filesystem;
  const fs::path root(args.path);
  // The error_code overload doesn't throw; a path that can't be examined gets the same answer as a
  // missing one.
  std::error_code error;
  const auto status = fs::status(root, error);
  if (error || !fs::exists(status)) return std::unexpected("Path does not exist: " + args.path);
  const auto started = std::chrono::steady_clock::now();

  std::vector<fs::path> files;
  if (fs::is_regular_file(status)) {
    files.push_back(root);
  } else if (fs::is_directory(status)) {
    // A path that is neither a regular file nor a folder, such as a socket, leaves the list empty
    // and gives a successful result with no findings.
    files = collect_scan_files(root);
  }
  // block_count and for_each_block must get the same two numbers, because found[block] is indexed
  // without a check. The vector isn't resized afterwards, so the references handed to scan_block
  // stay valid.
  std::vector<std::vector<ScanFinding>> found(block_count(files.size(), kFilesPerBlock));
  for_each_block(files.size(), kFilesPerBlock, [&](std::size_t block, std::size_t begin, std::size_t end) {
    scan_block(files, begin, end, root, found[block]);
  });
  StaticScanResult result;
  std::size_t total = 0;
  for (const auto& block : found) total += block.size();
  result.findings.reserve(total);
  for (auto& block : found) std::ranges::move(block, std::back_inserter(result.findings));

  result.files_scanned = files.size();
  result.duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  base::logger_for("kestrune_lib::commands::scanner")
      ->info("static_scan: {} findings in {} files ({}ms)", result.findings.size(), files.size(), result.duration_ms);
  return result;
}

}  // namespace kestrune::commands::scanner
