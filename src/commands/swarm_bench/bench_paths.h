#pragma once
// The benchmark's data folder, $HOME/.kestruneapp, and the paths beneath it. Built afresh on
// every call; nothing is created. Without a home (HOME unset or empty) there is no data folder:
// a relative folder or the shared /tmp would put the user's runs where others can reach them.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::commands::swarm_bench {

std::expected<std::filesystem::path, std::string> bench_data_dir();
std::expected<std::filesystem::path, std::string> benchmarks_dir();
std::expected<std::filesystem::path, std::string> model_ratings_path();
std::expected<std::filesystem::path, std::string> custom_tasks_dir();
// <data>/benchmarks/<run>/<team>/<task>; the callers check the three ids as plain names.
std::expected<std::filesystem::path, std::string> benchmark_workspace_dir(std::string_view run_id,
                                                                          std::string_view team_id,
                                                                          std::string_view task_id);

// Removes the temporary files that saves of the ratings or of a run's results, cut short by a
// run of the program that has ended, left behind.
void sweep_stale_files();

// Not empty, not "." or "..", no "/", no "\\" and no NUL: a name that stays one folder in its parent.
bool is_plain_id(std::string_view id);
// The same as a check whose error names what the id is for: "Invalid task id (not a plain
// folder name): {id}".
std::expected<void, std::string> check_plain_id(std::string_view what, std::string_view id);

}  // namespace kestrune::commands::swarm_bench
