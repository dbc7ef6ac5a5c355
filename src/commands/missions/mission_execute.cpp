#include "commands/missions/mission_execute.h"

#include "commands/agent/session/sandbox_backend.h"
#include "tools/agent_utilities.h"
#include "commands/missions/mission_core.h"
#include "commands/missions/mission_events.h"
#include "commands/missions/mission_import.h"
#include "commands/missions/mission_orchestrator.h"
#include "commands/missions/sandbox_store.h"
#include "process/confinement.h"
#include "runtime/task_pool.h"
#include "state/accessors.h"
#include "trellion/sdk/missions.h"
#include "tx_git/run_git.h"

namespace kestrune::commands::missions {
namespace {

namespace sdk = ::trellion::sdk;

constexpr std::size_t kBranchIdBytes = 8;

bool executable_locally(const std::string& status) { return status == "paused" || status == "planning"; }

std::string refused(const std::string& status) { return "Cannot execute mission in '" + status + "' status"; }

std::expected<void, std::string> execute_managed(const sdk::TrellionClient& client, shell::AppHandle& app,
                                                 const std::string& mission_id) {
  auto got = sdk::mission_get(client, mission_id);
  if (!got) return std::unexpected("Trellion mission_get failed: " + got.error().text());
  const std::string status = got->reply.status.value_or("unknown");
  if (status == "paused") {
    auto resumed = sdk::mission_resume(client, mission_id);
    if (!resumed) return std::unexpected("Trellion mission_resume failed: " + resumed.error().text());
  } else if (status == "planned" || status == "pending" || status == "planning" || status == "confirmed") {
    sdk::MissionConfirmRequest confirm;
    confirm.confirmed = true;
    auto confirmed = sdk::mission_confirm_structure(client, mission_id, confirm);
    if (!confirmed) {
      return std::unexpected("Trellion mission_confirm_structure failed: " + confirmed.error().text());
    }
  } else {
    return std::unexpected("Cannot execute trellion mission in '" + status + "' status");
  }
  emit_mission_event(app, {mission_id, "mission_executing", std::nullopt, {{"managed", true}}});
  return {};
}

std::expected<void, std::string> execute_local(state::AppState& state, shell::AppHandle& app,
                                               const std::string& mission_id, const std::string& sandbox_path) {
  auto sandbox = agent::utilities::resolve_project_path(sandbox_path);
  if (!sandbox) return std::unexpected(std::move(sandbox.error()));
  auto mission = load_sandbox_mission(*sandbox, mission_id);
  if (!mission) return std::unexpected(std::move(mission.error()));
  if (!executable_locally(mission->status)) return std::unexpected(refused(mission->status));
  auto credentials = resolve_architect_credentials(state, mission->provider);
  if (!credentials) return std::unexpected(std::move(credentials.error()));
  auto active = agent::session::active_sandbox(state);

  std::optional<std::string> branch;
  {
    const std::string name = mission_branch_name(mission->provider, mission_id);
    std::lock_guard guard(mission_git_lock());
    // Only a branch git made is the mission's branch.
    if (tx_git::run_git(*sandbox, {"checkout", "-b", name})) branch = name;
  }

  // Marked under the copy's lock, so two execute calls never both start an orchestrator.
  auto saved = update_sandbox_mission(*sandbox, mission_id, [&](RemoteMission& copy) -> std::expected<void, std::string> {
    if (!executable_locally(copy.status)) return std::unexpected(refused(copy.status));
    if (branch) copy.git_branch = branch;
    copy.status = "executing";
    copy.updated_at = utc_now_string();
    return {};
  });
  if (!saved) return std::unexpected(std::move(saved.error()));

  OrchestratorInputs inputs;
  inputs.mission_id = mission_id;
  inputs.sandbox_path = *sandbox;
  inputs.provider = saved->provider;
  inputs.api_key = credentials->api_key;
  inputs.xai_base_url = credentials->xai_base_url;
  inputs.anthropic_base_url = credentials->anthropic_base_url;
  inputs.sandbox = std::move(active);
  inputs.max_task_cost = saved->max_task_cost;
  inputs.max_total_cost = saved->max_total_cost;
  inputs.app = app.shared_from_this();
  runtime::spawn([inputs = std::move(inputs)]() mutable { run_mission_orchestrator(std::move(inputs)); },
                 "mission orchestrator");
  return {};
}

}  // namespace

std::string mission_branch_name(const std::string& provider, const std::string& mission_id) {
  return std::string(provider == "anthropic" ? "claude" : "grok") + "-mission-" +
         cut_to_bytes(mission_id, kBranchIdBytes);
}

std::expected<void, std::string> mission_execute(state::AppState& state, shell::AppHandle& app,
                                                 const std::string& mission_id, const std::string& sandbox_path,
                                                 std::optional<bool> allow_unconfined) {
  if (auto client = state::active_trellion_client(state)) return execute_managed(*client, app, mission_id);
  if (auto consent = process::check_unconfined_consent(allow_unconfined, "run the mission"); !consent) {
    return std::unexpected(consent.error());
  }
  return execute_local(state, app, mission_id, sandbox_path);
}

}  // namespace kestrune::commands::missions
