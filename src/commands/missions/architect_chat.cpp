#include "commands/missions/architect_chat.h"

#include "commands/agent/agent_loop/provider_tool_loop.h"
#include "tools/agent_utilities.h"
#include "commands/missions/architect.h"
#include "commands/missions/mission_core.h"
#include "commands/missions/mission_events.h"
#include "commands/missions/mission_import.h"
#include "commands/missions/sandbox_store.h"
#include "commands/missions/service_conversions.h"
#include "state/accessors.h"
#include "trellion/sdk/missions.h"

namespace kestrune::commands::missions {
namespace {

namespace sdk = ::trellion::sdk;
namespace loop = agent::agent_loop;

constexpr std::uint64_t kArchitectTurns = 10;
constexpr std::uint64_t kArchitectMaxTokens = 64000;

std::string chat_prompt(const RemoteMission& mission) {
  std::string tasks;
  for (const auto& line : describe_plan_tasks(mission.tasks)) tasks += (tasks.empty() ? "" : "\n") + line;
  return "You are an expert software architect. The user wants to modify an existing mission plan.\n\nCurrent "
         "plan:\nTitle: " +
         mission.title + "\nContext: " + mission.context + "\nTasks:\n" + tasks +
         "\n\nModify the plan based on the user's request. Use create_task to add/replace tasks, write_context to "
         "update shared context, and finalize_plan when done.\nIf creating a task with an existing ID, it replaces "
         "that task.";
}

std::expected<RemoteMission, std::string> chat_managed(const sdk::TrellionClient& client, const std::string& mission_id,
                                                       const std::string& sandbox_path, const std::string& message) {
  sdk::MissionChatRequest body;
  body.message = message;
  if (auto chatted = sdk::mission_chat(client, mission_id, body); !chatted) {
    return std::unexpected("Trellion mission_chat failed: " + chatted.error().text());
  }
  auto got = sdk::mission_get(client, mission_id);
  if (!got) return std::unexpected("Trellion mission_get failed: " + got.error().text());
  RemoteMission mission = convert_listed_mission(got->reply, sandbox_path);
  if (!got->reply.status) mission.status = "planning";
  mission.updated_at = utc_now_string();
  return mission;
}

std::expected<RemoteMission, std::string> chat_local(state::AppState& state, shell::AppHandle& app,
                                                     const std::string& mission_id, const std::string& sandbox_path,
                                                     const std::string& message) {
  auto sandbox = agent::utilities::resolve_project_path(sandbox_path);
  if (!sandbox) return std::unexpected(std::move(sandbox.error()));
  auto mission = load_sandbox_mission(*sandbox, mission_id);
  if (!mission) return mission;
  auto credentials = resolve_architect_credentials(state, mission->provider);
  if (!credentials) return std::unexpected(std::move(credentials.error()));

  ArchitectPlanState plan;
  plan.tasks = mission->tasks;
  plan.context = mission->context;
  plan.title = mission->title;
  agent::tools::ToolCallContext context;
  context.sandbox_path = *sandbox;
  context.xai_api_key = credentials->api_key;
  context.xai_base_url = credentials->xai_base_url;
  context.app = app.shared_from_this();
  context.caller_note = mission->model;
  MissionArchitectExecutor executor(plan, ArchitectVariant::chat, std::move(context));

  loop::AgentLoopConfig config;
  config.provider = mission->provider;
  config.model = mission->architect_model.value_or(mission->model);
  config.system_prompt = chat_prompt(*mission);
  config.user_message = message;
  config.tools = mission_architect_tool_definitions(mission->provider);
  config.base_url = credentials->xai_base_url;
  config.anthropic_base_url = credentials->anthropic_base_url;
  config.max_iterations = kArchitectTurns;
  config.max_tokens = kArchitectMaxTokens;
  auto run = loop::agent_loop_chat_completions(
      std::nullopt, config, credentials->api_key,
      [&executor](const std::string& name, const nlohmann::json& input) { return executor.call(name, input); });
  if (!run) return std::unexpected(std::move(run.error()));

  std::vector<RemoteMissionTask> tasks;
  {
    std::lock_guard guard(plan.tasks_lock);
    tasks = plan.tasks;
  }
  assign_task_levels(tasks);
  std::string new_context, title;
  {
    std::lock_guard guard(plan.context_lock);
    new_context = plan.context;
  }
  {
    std::lock_guard guard(plan.title_lock);
    title = plan.title;
  }
  // Applied to the copy as it is now, under its lock, where it was read: a pause or cancel made
  // while the architect ran is kept.
  const double cost = run->cost_usd;
  return update_sandbox_mission(*sandbox, mission_id, [&](RemoteMission& copy) -> std::expected<void, std::string> {
    copy.tasks = std::move(tasks);
    copy.context = std::move(new_context);
    copy.title = std::move(title);
    copy.total_cost += cost;
    copy.updated_at = utc_now_string();
    return {};
  });
}

}  // namespace

std::expected<RemoteMission, std::string> mission_chat_architect(state::AppState& state, shell::AppHandle& app,
                                                                 const std::string& mission_id,
                                                                 const std::string& sandbox_path,
                                                                 const std::string& message) {
  auto client = state::active_trellion_client(state);
  auto mission = client ? chat_managed(*client, mission_id, sandbox_path, message)
                        : chat_local(state, app, mission_id, sandbox_path, message);
  if (!mission) return mission;
  emit_mission_event(app, {mission_id, "plan_updated", std::nullopt, mission_json_value(*mission)});
  return mission;
}

}  // namespace kestrune::commands::missions
