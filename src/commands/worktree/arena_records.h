#pragma once
// The records of a worktree arena: the same JSON in command answers, in arena.json and inside
// event payloads. Optional fields are left out when empty; unknown keys are skipped on reading.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::worktree {

enum class ArenaMode { race, isolation };
inline auto describe(records::For<ArenaMode> e) {
  return e.named("ArenaMode", {{ArenaMode::race, "race"}, {ArenaMode::isolation, "isolation"}});
}

// "creating" is on disk only while the worktrees are made; one found at start is cleaned up. A
// "running" one found at start with no run behind it becomes "cancelled".
enum class ArenaStatus { creating, running, completed, cancelled, failed };
inline auto describe(records::For<ArenaStatus> e) {
  return e.named("ArenaStatus", {{ArenaStatus::creating, "creating"},
                                 {ArenaStatus::running, "running"},
                                 {ArenaStatus::completed, "completed"},
                                 {ArenaStatus::cancelled, "cancelled"},
                                 {ArenaStatus::failed, "failed"}});
}

enum class AgentStatus { pending, running, completed, failed, cancelled };
inline auto describe(records::For<AgentStatus> e) {
  return e.named("AgentStatus", {{AgentStatus::pending, "pending"},
                                 {AgentStatus::running, "running"},
                                 {AgentStatus::completed, "completed"},
                                 {AgentStatus::failed, "failed"},
                                 {AgentStatus::cancelled, "cancelled"}});
}

struct AgentReview {
  std::string agent_id;
  double score = 0;
  std::string summary;
  std::vector<std::string> strengths;
  std::vector<std::string> improvements;
  std::string review_model;
  double review_cost = 0;
};
inline auto describe(records::For<AgentReview> r) {
  return r.record("AgentReview", r.required("agentId", &AgentReview::agent_id),
                  r.required("score", &AgentReview::score), r.required("summary", &AgentReview::summary),
                  r.required("strengths", &AgentReview::strengths),
                  r.required("improvements", &AgentReview::improvements),
                  r.required("reviewModel", &AgentReview::review_model),
                  r.required("reviewCost", &AgentReview::review_cost));
}

struct AgentRunConfig {
  records::usize max_iterations = 30;
  records::usize max_forced_continuations = 3;
  std::optional<std::string> review_model;
  bool enable_verification = true;
  bool enable_step_validation = true;
};
inline auto describe(records::For<AgentRunConfig> r) {
  return r.record("AgentRunConfig", r.defaulted("maxIterations", &AgentRunConfig::max_iterations),
                  r.defaulted("maxForcedContinuations", &AgentRunConfig::max_forced_continuations),
                  r.optional_omitted("reviewModel", &AgentRunConfig::review_model),
                  r.defaulted("enableVerification", &AgentRunConfig::enable_verification),
                  r.defaulted("enableStepValidation", &AgentRunConfig::enable_step_validation));
}

struct ArenaAgent {
  std::string id;
  std::string label;
  std::string model;
  std::string prompt;
  AgentStatus status = AgentStatus::pending;
  std::string worktree_path;
  std::string branch_name;
  double cost = 0;
  std::uint64_t files_changed = 0;
  std::uint64_t iterations = 0;
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
  std::optional<std::string> output;
  std::optional<std::string> error;
  std::optional<bool> verification_passed;
  std::optional<std::string> verification_not_run;  // why the tests could not run
  std::optional<AgentReview> review;
};
inline auto describe(records::For<ArenaAgent> r) {
  return r.record("ArenaAgent", r.required("id", &ArenaAgent::id), r.required("label", &ArenaAgent::label),
                  r.required("model", &ArenaAgent::model), r.required("prompt", &ArenaAgent::prompt),
                  r.required("status", &ArenaAgent::status), r.required("worktreePath", &ArenaAgent::worktree_path),
                  r.required("branchName", &ArenaAgent::branch_name), r.required("cost", &ArenaAgent::cost),
                  r.required("filesChanged", &ArenaAgent::files_changed),
                  r.required("iterations", &ArenaAgent::iterations), r.omitted("startedAt", &ArenaAgent::started_at),
                  r.omitted("completedAt", &ArenaAgent::completed_at), r.omitted("output", &ArenaAgent::output),
                  r.omitted("error", &ArenaAgent::error),
                  r.omitted("verificationPassed", &ArenaAgent::verification_passed),
                  r.omitted("verificationNotRun", &ArenaAgent::verification_not_run),
                  r.omitted("review", &ArenaAgent::review));
}

struct Arena {
  std::string id;
  std::string title;
  ArenaMode mode = ArenaMode::race;
  ArenaStatus status = ArenaStatus::running;
  std::string source_repo;
  std::string source_branch;
  std::vector<ArenaAgent> agents;
  double total_cost = 0;
  std::optional<std::string> winner_agent_id;
  std::uint64_t max_duration_secs = 300;
  std::string created_at;
  std::optional<std::string> completed_at;
  std::optional<AgentRunConfig> config;
  // None stands for the empty list, which arena.json leaves out.
  std::optional<std::vector<AgentReview>> reviews;
  // True when the user confirmed that the agents' commands run without confinement.
  std::optional<bool> unconfined;
};
inline auto describe(records::For<Arena> r) {
  return r.record("Arena", r.required("id", &Arena::id), r.required("title", &Arena::title),
                  r.required("mode", &Arena::mode), r.required("status", &Arena::status),
                  r.required("sourceRepo", &Arena::source_repo), r.required("sourceBranch", &Arena::source_branch),
                  r.required("agents", &Arena::agents), r.required("totalCost", &Arena::total_cost),
                  r.omitted("winnerAgentId", &Arena::winner_agent_id),
                  r.required("maxDurationSecs", &Arena::max_duration_secs),
                  r.required("createdAt", &Arena::created_at), r.omitted("completedAt", &Arena::completed_at),
                  r.omitted("config", &Arena::config), r.omitted("reviews", &Arena::reviews),
                  r.omitted("unconfined", &Arena::unconfined));
}

struct CreateAgentRequest {
  std::string label;
  std::string model;
  std::string prompt;
};
inline auto describe(records::For<CreateAgentRequest> r) {
  return r.record("CreateAgentRequest", r.required("label", &CreateAgentRequest::label),
                  r.required("model", &CreateAgentRequest::model), r.required("prompt", &CreateAgentRequest::prompt));
}

struct CreateArenaRequest {
  std::string title;
  ArenaMode mode = ArenaMode::race;
  std::string source_repo;
  std::vector<CreateAgentRequest> agents;
  std::uint64_t max_duration_secs = 300;
  std::optional<records::usize> max_iterations;
  std::optional<records::usize> max_forced_continuations;
  std::optional<std::string> review_model;
  std::optional<bool> enable_verification;
  // The user's confirmation that agents may run commands unconfined where bubblewrap does not work.
  std::optional<bool> allow_unconfined;
};
inline auto describe(records::For<CreateArenaRequest> r) {
  return r.record("CreateArenaRequest", r.required("title", &CreateArenaRequest::title),
                  r.required("mode", &CreateArenaRequest::mode),
                  r.required("sourceRepo", &CreateArenaRequest::source_repo),
                  r.required("agents", &CreateArenaRequest::agents),
                  r.defaulted("maxDurationSecs", &CreateArenaRequest::max_duration_secs),
                  r.optional("maxIterations", &CreateArenaRequest::max_iterations),
                  r.optional("maxForcedContinuations", &CreateArenaRequest::max_forced_continuations),
                  r.optional("reviewModel", &CreateArenaRequest::review_model),
                  r.optional("enableVerification", &CreateArenaRequest::enable_verification),
                  r.defaulted("allowUnconfined", &CreateArenaRequest::allow_unconfined));
}

struct AgentDiffFile {
  std::string path;
  std::string status;
  std::uint32_t additions = 0;
  std::uint32_t deletions = 0;
};
inline auto describe(records::For<AgentDiffFile> r) {
  return r.record("AgentDiffFile", r.required("path", &AgentDiffFile::path),
                  r.required("status", &AgentDiffFile::status), r.required("additions", &AgentDiffFile::additions),
                  r.required("deletions", &AgentDiffFile::deletions));
}

struct AgentDiff {
  std::string agent_id;
  std::string agent_label;
  std::string diff_stat;
  std::string diff_patch;
  std::vector<AgentDiffFile> files_changed;
};
inline auto describe(records::For<AgentDiff> r) {
  return r.record("AgentDiff", r.required("agentId", &AgentDiff::agent_id),
                  r.required("agentLabel", &AgentDiff::agent_label), r.required("diffStat", &AgentDiff::diff_stat),
                  r.required("diffPatch", &AgentDiff::diff_patch),
                  r.required("filesChanged", &AgentDiff::files_changed));
}

enum class AgentActivityType { tool_call, tool_result, thinking, error };
inline auto describe(records::For<AgentActivityType> e) {
  return e.named("AgentActivityType", {{AgentActivityType::tool_call, "tool_call"},
                                       {AgentActivityType::tool_result, "tool_result"},
                                       {AgentActivityType::thinking, "thinking"},
                                       {AgentActivityType::error, "error"}});
}

struct AgentActivity {
  std::string id;
  std::string agent_id;
  std::uint64_t timestamp = 0;
  AgentActivityType type = AgentActivityType::tool_call;
  std::optional<std::string> tool;
  std::string summary;
  std::optional<std::string> details;
};
inline auto describe(records::For<AgentActivity> r) {
  return r.record("AgentActivity", r.required("id", &AgentActivity::id),
                  r.required("agentId", &AgentActivity::agent_id),
                  r.required("timestamp", &AgentActivity::timestamp), r.required("type", &AgentActivity::type),
                  r.omitted("tool", &AgentActivity::tool), r.required("summary", &AgentActivity::summary),
                  r.omitted("details", &AgentActivity::details));
}

}  // namespace kestrune::commands::worktree
