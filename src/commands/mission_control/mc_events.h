#pragma once
// "mission-control-event": every kind of progress the page follows planning, runs, reviews and
// research by. Each payload is one compact object whose first key "type" names the kind.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/mission_control/mission_records.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::mission_control {

inline constexpr std::string_view kMissionControlEvent = "mission-control-event";

// The four artefact flags of a research mission.
struct PhaseArtifacts {
  bool plan = false;
  bool findings = false;
  bool syntheses = false;
  bool document = false;
};
inline auto describe(records::For<PhaseArtifacts> r) {
  return r.record("PhaseArtifacts", r.required("plan", &PhaseArtifacts::plan),
                  r.required("findings", &PhaseArtifacts::findings),
                  r.required("syntheses", &PhaseArtifacts::syntheses),
                  r.required("document", &PhaseArtifacts::document));
}

std::string architect_activity_event(std::string_view mission_id, const TaskActivity& activity);
std::string plan_ready_event(const Mission& mission);
std::string task_started_event(std::string_view mission_id, std::string_view task_id);
std::string task_activity_event(std::string_view mission_id, std::string_view task_id, const TaskActivity& activity);
std::string task_completed_event(std::string_view mission_id, std::string_view task_id, std::string_view output,
                                 double cost);
std::string task_failed_event(std::string_view mission_id, std::string_view task_id, std::string_view error);
std::string progress_event(std::string_view mission_id, double cost, std::uint64_t completed, std::uint64_t total);
std::string mission_completed_event(std::string_view mission_id, double total_cost);
std::string worker_text_event(std::string_view mission_id, std::string_view task_id, std::string_view text);
std::string research_activity_event(std::string_view session_id, const TaskActivity& activity);
std::string research_document_update_event(std::string_view session_id, std::string_view document);
std::string research_completed_event(std::string_view session_id, std::string_view document, double cost);
std::string research_phase_change_event(std::string_view session_id, std::string_view phase,
                                        const std::optional<PhaseArtifacts>& artifacts);
std::string review_activity_event(std::string_view mission_id, const TaskActivity& activity);
std::string review_completed_event(std::string_view mission_id, const MissionReview& review);

// Sends one payload to every page; nothing without an application, and a failure is ignored.
void emit_mc_event(const std::shared_ptr<shell::AppHandle>& app, std::string payload);

}  // namespace kestrune::commands::mission_control
