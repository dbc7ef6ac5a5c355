#pragma once
// What the tools of mission control's agents are made of: a definition's parameters, the text
// a model reads back, and a shell command run on a model's behalf.

#include <chrono>
#include <initializer_list>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/confinement.h"
#include "providers/agent_loop.h"

namespace kestrune::commands::mission_control {

// A string parameter of a tool, with its description.
nlohmann::json string_param(std::string_view description);

// A tool definition taking an object of `properties`, the `required` ones named.
providers::ToolDef spec(std::string name, std::string description, nlohmann::json properties,
                        std::vector<std::string> required);

// White space in Unicode's sense removed from both ends.
std::string trim(std::string_view text);

// What a model reads for `command`: refused when it holds any of `blocked`, else run by the shell
// in `working_dir` without this program's secrets, bounded by `timeout` and stopped with `stop`,
// confined as `where` says where bubblewrap works.
std::string run_tool_command(const std::string& command, std::initializer_list<std::string_view> blocked,
                             const std::string& working_dir, const process::Confinement& where,
                             std::chrono::milliseconds timeout, std::stop_token stop);

}  // namespace kestrune::commands::mission_control
