#pragma once
// "workflow-event": the seven kinds of step a run reports. Each payload's first key is "kind";
// the keys after it are snake_case, every one always written.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::workflow {

inline constexpr std::string_view kWorkflowEvent = "workflow-event";

std::string node_started_event(std::string_view run_id, std::string_view node_id);
std::string edge_activated_event(std::string_view run_id, std::string_view edge_id);
std::string node_completed_event(std::string_view run_id, std::string_view node_id, const nlohmann::json& output);
std::string node_failed_event(std::string_view run_id, std::string_view node_id, std::string_view error);
std::string node_paused_event(std::string_view run_id, std::string_view node_id, std::string_view prompt);
std::string workflow_completed_event(std::string_view run_id);
std::string workflow_failed_event(std::string_view run_id, std::string_view error);

// Sends one payload to the page; nothing without an application, and a failure goes unnoticed.
void emit_workflow_event(const std::shared_ptr<shell::AppHandle>& app, std::string payload);

}  // namespace kestrune::commands::workflow
