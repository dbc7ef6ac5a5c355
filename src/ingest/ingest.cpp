/*
 * Rebuilds a project's graph from a folder in one pass on the calling thread, reporting each stage
 * through the callback. The target is touched twice, cleared at the start and written at the end;
 * in between, the parsed records of all files gather in memory. A file that fails to parse costs
 * only its own records, whereas a failing clear or write ends the run.
 */
#include "ingest/ingest.h"

#include <chrono>

#include "base/logger.h"
#include "base/utf8.h"
#include "ingest/languages/language.h"
#include "ingest/languages/parse_file.h"
#include "ingest/source_files.h"

namespace kestrune::ingest {

std::expected<Completed, std::string> ingest_directory(GraphTarget& target, const std::string& folder,
                                                       bool store_code, const ProgressCallback& progress) {
  const auto start = std::chrono::steady_clock::now();
  auto elapsed_ms = [&] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  // Comes before the search for files, so a folder without sources still leaves an empty graph
  // behind.
  if (auto cleared = target.clear(); !cleared) return std::unexpected(cleared.error());

  const auto paths = collect_source_files(folder);
  const std::uint64_t total = paths.size();
  progress(Started{total});
  if (paths.empty()) {
    Completed done{0, 0, 0, 0, elapsed_ms()};
    progress(done);
    return done;
  }

  std::vector<writer::FileRow> files;
  std::vector<languages::ParsedFunction> functions;
  std::vector<languages::ParsedCall> calls;
  std::uint64_t current = 0;
  for (const auto& path : paths) {
    // Counted before parsing, so failed files advance it too: if the second of three fails, the
    // reports read 1 of 3 and 3 of 3.
    ++current;
    std::string relative = relative_path(path, folder);
    const std::string name = path.filename().string();
    // A view into name, which must therefore outlive it.
    std::string_view extension = languages::extension_of(name);
    if (!base::is_valid_utf8(extension)) extension = {};
    const auto language = languages::from_extension(extension);
    auto parsed = languages::parse_file(path.string(), relative, language, store_code);
    if (!parsed) {
      base::logger_for("kestrune_lib::ingest")
          ->warn("Parse error for {}: {}", debug_quoted(base::to_utf8_lossy(path.string())), parsed.error());
      progress(Error{"Parse error for " + relative + ": " + parsed.error()});
      continue;
    }
    progress(FileProcessed{relative, parsed->functions.size(), current, total});
    files.push_back({std::move(parsed->path), std::move(parsed->language), parsed->line_count});
    std::move(parsed->functions.begin(), parsed->functions.end(), std::back_inserter(functions));
    std::move(parsed->calls.begin(), parsed->calls.end(), std::back_inserter(calls));
  }
  // The sizes have to be read before the vectors are moved into write.
  progress(Writing{files.size(), functions.size(), calls.size()});
  auto stats = target.write(std::move(files), std::move(functions), std::move(calls));
  if (!stats) return std::unexpected(stats.error());
  Completed done{stats->files, stats->functions, stats->call_edges, stats->containment_edges, elapsed_ms()};
  progress(done);
  return done;
}

}  // namespace kestrune::ingest
