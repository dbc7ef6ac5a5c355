#include "commands/mission_control/mc_events.h"

#include <nlohmann/json.hpp>

#include "shell/app_handle.h"

namespace kestrune::commands::mission_control {
namespace {

std::string quoted(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string opening(std::string_view kind) { return "{\"type\":" + quoted(kind); }

std::string field(std::string_view key, std::string_view text) { return ",\"" + std::string(key) + "\":" + quoted(text); }

std::string number(double value) { return records::to_text(value); }

std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string architect_activity_event(std::string_view mission_id, const TaskActivity& activity) {
  return opening("architect_activity") + field("missionId", mission_id) + ",\"activity\":" +
         records::to_text(activity) + "}";
}

std::string plan_ready_event(const Mission& mission) {
  return opening("plan_ready") + ",\"mission\":" + records::to_text(mission) + "}";
}

std::string task_started_event(std::string_view mission_id, std::string_view task_id) {
  return opening("task_started") + field("missionId", mission_id) + field("taskId", task_id) + "}";
}

std::string task_activity_event(std::string_view mission_id, std::string_view task_id, const TaskActivity& activity) {
  return opening("task_activity") + field("missionId", mission_id) + field("taskId", task_id) + ",\"activity\":" +
         records::to_text(activity) + "}";
}

std::string task_completed_event(std::string_view mission_id, std::string_view task_id, std::string_view output,
                                 double cost) {
  return opening("task_completed") + field("missionId", mission_id) + field("taskId", task_id) +
         field("output", output) + ",\"cost\":" + number(cost) + "}";
}

std::string task_failed_event(std::string_view mission_id, std::string_view task_id, std::string_view error) {
  return opening("task_failed") + field("missionId", mission_id) + field("taskId", task_id) + field("error", error) +
         "}";
}

std::string progress_event(std::string_view mission_id, double cost, std::uint64_t completed, std::uint64_t total) {
  return opening("progress") + field("missionId", mission_id) + ",\"cost\":" + number(cost) +
         ",\"completed\":" + std::to_string(completed) + ",\"total\":" + std::to_string(total) + "}";
}

std::string mission_completed_event(std::string_view mission_id, double total_cost) {
  return opening("mission_completed") + field("missionId", mission_id) + ",\"totalCost\":" + number(total_cost) + "}";
}

std::string worker_text_event(std::string_view mission_id, std::string_view task_id, std::string_view text) {
  return opening("worker_text") + field("missionId", mission_id) + field("taskId", task_id) + field("text", text) +
         "}";
}

std::string research_activity_event(std::string_view session_id, const TaskActivity& activity) {
  return opening("research_activity") + field("sessionId", session_id) + ",\"activity\":" +
         records::to_text(activity) + "}";
}

std::string research_document_update_event(std::string_view session_id, std::string_view document) {
  return opening("research_document_update") + field("sessionId", session_id) + field("document", document) + "}";
}

std::string research_completed_event(std::string_view session_id, std::string_view document, double cost) {
  return opening("research_completed") + field("sessionId", session_id) + field("document", document) +
         ",\"cost\":" + number(cost) + "}";
}

std::string research_phase_change_event(std::string_view session_id, std::string_view phase,
                                        const std::optional<PhaseArtifacts>& artifacts) {
  std::string text = opening("research_phase_change") + field("sessionId", session_id) + field("phase", phase);
  if (artifacts) {
    text += ",\"phaseArtifacts\":{\"plan\":" + flag(artifacts->plan) + ",\"findings\":" + flag(artifacts->findings) +
            ",\"syntheses\":" + flag(artifacts->syntheses) + ",\"document\":" + flag(artifacts->document) + "}";
  }
  return text + "}";
}

std::string review_activity_event(std::string_view mission_id, const TaskActivity& activity) {
  return opening("review_activity") + field("missionId", mission_id) + ",\"activity\":" + records::to_text(activity) +
         "}";
}

std::string review_completed_event(std::string_view mission_id, const MissionReview& review) {
  return opening("review_completed") + field("missionId", mission_id) + ",\"review\":" + records::to_text(review) +
         "}";
}

void emit_mc_event(const std::shared_ptr<shell::AppHandle>& app, std::string payload) {
  if (app) app->emit(kMissionControlEvent, std::move(payload));
}

}  // namespace kestrune::commands::mission_control
