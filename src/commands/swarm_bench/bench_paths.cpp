/*
 * Derives the benchmark's paths from HOME and checks the names that become folders in them. The
 * path functions build on bench_data_dir and pass its error on unchanged, so a missing home shows
 * up the same way everywhere.
 */
#include "commands/swarm_bench/bench_paths.h"

#include <cstdlib>

#include "base/atomic_file.h"

namespace kestrune::commands::swarm_bench {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> bench_data_dir() {
  const char* home = std::getenv("HOME");
  // The null test must come before the dereference; an empty HOME would otherwise give the
  // relative path ".kestruneapp".
  if (home == nullptr || *home == '\0') {
    return std::unexpected(std::string("HOME is not set: the benchmark data folder lies in the home folder"));
  }
  return fs::path(home) / ".kestruneapp";
}

std::expected<fs::path, std::string> benchmarks_dir() {
  auto data = bench_data_dir();
  if (!data) return data;
  return *data / "benchmarks";
}

std::expected<fs::path, std::string> model_ratings_path() {
  auto data = bench_data_dir();
  if (!data) return data;
  return *data / "model-ratings.json";
}

std::expected<fs::path, std::string> custom_tasks_dir() {
  auto data = bench_data_dir();
  if (!data) return data;
  return *data / "benchmark-tasks" / "custom";
}

std::expected<fs::path, std::string> benchmark_workspace_dir(std::string_view run_id, std::string_view team_id,
                                                             std::string_view task_id) {
  auto runs = benchmarks_dir();
  if (!runs) return runs;
  // Run "r1", team "a" and task "t3" give benchmarks/r1/a/t3. An absolute id would replace the
  // whole path before it, hence the check beforehand.
  return *runs / std::string(run_id) / std::string(team_id) / std::string(task_id);
}

void sweep_stale_files() {
  const auto data = bench_data_dir();
  if (!data) return;
  base::sweep_stale_temporaries(*data);
  std::error_code error;
  // A missing benchmarks folder sets the error and the loop never starts; a failed step ends it
  // quietly.
  for (fs::directory_iterator run(*data / "benchmarks", error), end; !error && run != end; run.increment(error)) {
    std::error_code kind;
    // symlink_status does not follow links, so a link to a folder is passed over.
    if (run->symlink_status(kind).type() == fs::file_type::directory && !kind) base::sweep_stale_temporaries(run->path());
  }
}

bool is_plain_id(std::string_view id) {
  // Only whole names are compared with the dots, so "a..b" passes.
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\\') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

std::expected<void, std::string> check_plain_id(std::string_view what, std::string_view id) {
  if (is_plain_id(id)) return {};
  return std::unexpected("Invalid " + std::string(what) + " (not a plain folder name): " + std::string(id));
}

}  // namespace kestrune::commands::swarm_bench
