#pragma once
// One node of a running workflow: its result from its settings (the object under "data" of its
// `config`) and the input the run gathered for it. Only a human review waits.

#include <expected>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/workflow/run_state.h"
#include "commands/workflow/workflow_records.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::workflow {

// The error a review answers when its run was cancelled while it waited.
inline constexpr std::string_view kCancelled = "Cancelled";

std::expected<nlohmann::json, std::string> execute_workflow_node(const nlohmann::json& input,
                                                                 const std::shared_ptr<shell::AppHandle>& app,
                                                                 WorkflowRunState& runs, const WorkflowNode& node,
                                                                 const ProfileMap& profiles,
                                                                 const std::string& run_id);

// The transform node: its expression with every "{input}" replaced by the input's text.
nlohmann::json interpolate_input(const WorkflowNode& node, const nlohmann::json& input);

// The loop node: its exit flag and the next iteration count beside the input.
std::expected<nlohmann::json, std::string> run_loop_node(const WorkflowNode& node, const nlohmann::json& input);

// A `jsonPath` setting as a JSON Pointer: leading "$" removed, "." as "/", one leading "/".
std::string json_path_to_pointer(std::string_view path);

}  // namespace kestrune::commands::workflow
