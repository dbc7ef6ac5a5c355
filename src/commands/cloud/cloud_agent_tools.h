#pragma once
// The agents' "cloud_sync_file": one project file pushed to the cloud database for the user's
// other devices.

#include <expected>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

// Pushes a file's text to the user's other devices: the transfer id, or the failure text.
using CloudPush = std::function<std::expected<std::string, std::string>(const std::string& path,
                                                                        const std::string& content)>;
std::string cloud_sync_file(const nlohmann::json& arguments, const std::string& sandbox_path, const CloudPush& push);

// The same through the cloud connection of the call's program state.
std::string cloud_sync_file_branch(const nlohmann::json& arguments, const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools
