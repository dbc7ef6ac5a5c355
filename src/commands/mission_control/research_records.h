#pragma once
// The records of a research mission: session.json's session, the lines of findings.jsonl, the
// list element of the research listing and the research commands' arguments.

#include <cstdint>
#include <optional>
#include <string>

#include "commands/mission_control/mc_events.h"
#include "commands/mission_control/mission_records.h"
#include "records/records.h"

namespace kestrune::commands::mission_control {

enum class ResearchStatus { planning, searching, synthesizing, writing, editing, completed, stopped };
inline auto describe(records::For<ResearchStatus> e) {
  return e.named("ResearchStatus", {{ResearchStatus::planning, "planning"},
                                    {ResearchStatus::searching, "searching"},
                                    {ResearchStatus::synthesizing, "synthesizing"},
                                    {ResearchStatus::writing, "writing"},
                                    {ResearchStatus::editing, "editing"},
                                    {ResearchStatus::completed, "completed"},
                                    {ResearchStatus::stopped, "stopped"}});
}

// "planning", "searching", … as the phase events and the phase commands name a status.
std::string research_status_name(ResearchStatus status);

struct ResearchSession {
  std::string id;
  std::string title;
  std::string prompt;
  ResearchStatus status = ResearchStatus::planning;
  std::string search_model;
  std::string synthesis_model;
  std::uint64_t num_workers = 1;
  std::string document;
  double total_cost = 0;
  std::string created_at;
  std::optional<std::string> completed_at;
  std::optional<PhaseArtifacts> phase_artifacts;
};
inline auto describe(records::For<ResearchSession> r) {
  using S = ResearchSession;
  return r.record("ResearchSession", r.required("id", &S::id), r.required("title", &S::title),
                  r.required("prompt", &S::prompt), r.required("status", &S::status),
                  r.required("searchModel", &S::search_model), r.required("synthesisModel", &S::synthesis_model),
                  r.required("numWorkers", &S::num_workers), r.required("document", &S::document),
                  r.required("totalCost", &S::total_cost), r.required("createdAt", &S::created_at),
                  r.omitted("completedAt", &S::completed_at), r.omitted("phaseArtifacts", &S::phase_artifacts));
}

// One element of the research listing: the session without its artefact flags.
struct ResearchMission {
  std::string id;
  std::string title;
  std::string prompt;
  ResearchStatus status = ResearchStatus::planning;
  std::string search_model;
  std::string synthesis_model;
  std::uint64_t num_workers = 1;
  std::string document;
  double total_cost = 0;
  std::string created_at;
  std::optional<std::string> completed_at;
};
inline auto describe(records::For<ResearchMission> r) {
  using S = ResearchMission;
  return r.record("ResearchMission", r.required("id", &S::id), r.required("title", &S::title),
                  r.required("prompt", &S::prompt), r.required("status", &S::status),
                  r.required("searchModel", &S::search_model), r.required("synthesisModel", &S::synthesis_model),
                  r.required("numWorkers", &S::num_workers), r.required("document", &S::document),
                  r.required("totalCost", &S::total_cost), r.required("createdAt", &S::created_at),
                  r.omitted("completedAt", &S::completed_at));
}

struct ResearchFinding {
  std::string tool;
  std::string query;
  std::string result;
  std::uint64_t timestamp = 0;
};
inline auto describe(records::For<ResearchFinding> r) {
  return r.record("ResearchFinding", r.required("tool", &ResearchFinding::tool),
                  r.required("query", &ResearchFinding::query), r.required("result", &ResearchFinding::result),
                  r.required("timestamp", &ResearchFinding::timestamp));
}

struct CreateResearchArgs {
  std::string prompt;
  std::string search_model;
  std::string synthesis_model;
  std::uint64_t num_workers = 1;
  std::optional<bool> allow_unconfined;  // the commands may run unconfined (no bubblewrap)
};
inline auto describe(records::For<CreateResearchArgs> r) {
  using A = CreateResearchArgs;
  return r.record("McCreateResearchArgs", r.required("prompt", &A::prompt),
                  r.required("searchModel", &A::search_model), r.required("synthesisModel", &A::synthesis_model),
                  r.required("numWorkers", &A::num_workers), r.defaulted("allowUnconfined", &A::allow_unconfined));
}

struct RunPhaseArgs {
  std::string id;
  std::string phase;
  std::optional<bool> allow_unconfined;
};
inline auto describe(records::For<RunPhaseArgs> r) {
  return r.record("McRunPhaseArgs", r.required("id", &RunPhaseArgs::id), r.required("phase", &RunPhaseArgs::phase),
                  r.defaulted("allowUnconfined", &RunPhaseArgs::allow_unconfined));
}

struct SaveDocumentArgs {
  std::string id;
  std::string document;
};
inline auto describe(records::For<SaveDocumentArgs> r) {
  return r.record("McSaveDocumentArgs", r.required("id", &SaveDocumentArgs::id),
                  r.required("document", &SaveDocumentArgs::document));
}

struct ChatResearcherArgs {
  std::string id;
  std::string message;
  std::optional<bool> allow_unconfined;
};
inline auto describe(records::For<ChatResearcherArgs> r) {
  return r.record("McChatResearcherArgs", r.required("id", &ChatResearcherArgs::id),
                  r.required("message", &ChatResearcherArgs::message),
                  r.defaulted("allowUnconfined", &ChatResearcherArgs::allow_unconfined));
}

}  // namespace kestrune::commands::mission_control
