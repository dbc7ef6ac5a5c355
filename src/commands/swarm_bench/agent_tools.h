#pragma once
// The three tools a benchmark attempt's model works with, bound to the attempt's workspace:
// read a file there, write a file there, run a shell command there. The file tools go through the
// project confinement check, so neither "..", an absolute path nor a symbolic link leads out; a
// command runs without this program's credentials, with a time limit, capped output and its
// process group killed on time-out or stop.

#include <chrono>
#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/agent_loop.h"

namespace kestrune::commands::swarm_bench {

inline constexpr std::chrono::milliseconds kToolCommandTimeout = std::chrono::minutes(3);
inline constexpr std::size_t kToolOutputCap = 1024 * 1024;

// read_file, write_file, execute_command, in that order.
std::vector<providers::ToolDef> bench_tool_definitions();

// The success text or the failure text of one call; `stop` kills a running command.
std::expected<std::string, std::string> execute_bench_tool(const std::filesystem::path& workspace,
                                                           std::string_view name, const nlohmann::json& arguments,
                                                           std::stop_token stop = {});

}  // namespace kestrune::commands::swarm_bench
