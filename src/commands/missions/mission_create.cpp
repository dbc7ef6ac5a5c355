#include "commands/missions/mission_create.h"

#include "base/logger.h"
#include "base/uuid.h"
#include "commands/agent/agent_loop/provider_tool_loop.h"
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

constexpr std::uint64_t kCreateParallelCap = 4;
constexpr std::size_t kTitleBytes = 60;
constexpr std::uint64_t kArchitectTurns = 10;
constexpr std::uint64_t kArchitectMaxTokens = 64000;

std::string architect_prompt(const std::string& sandbox) {
  return "You are an expert software architect. Your job is to analyze the user's goal and the project codebase, "
         "then create a structured mission plan as a DAG of tasks.\n\nRules:\n"
         "- First explore the project using read_file, list_directory, search_code.\n"
         "- Then call create_task for each task (3-15 tasks). Each should modify 1-3 files.\n"
         "- Set dependsOn correctly — tasks needing outputs from earlier tasks should list those.\n"
         "- Tasks at the same dependency level run in parallel — maximize parallelism.\n"
         "- Each task's instructions must be self-contained: include file paths, expected behavior, and acceptance "
         "criteria. Workers cannot see other tasks' instructions.\n"
         "- Call write_context with project-wide decisions and conventions.\n"
         "- Call finalize_plan when done.\n\nProject directory: " +
         sandbox + "/workspace\nShared context: " + sandbox + "/.plan/context.md";
}

RemoteMission base_mission(const MissionRequest& request) {
  RemoteMission mission;
  mission.goal = request.goal;
  mission.status = "planning";
  mission.model = request.model;
  mission.provider = request.provider;
  mission.architect_model = request.architect_model;
  mission.max_parallel = clamp_parallel(request.max_parallel, kCreateParallelCap);
  mission.max_total_cost = request.max_total_cost;
  mission.max_task_cost = request.max_task_cost;
  return mission;
}

std::expected<RemoteMission, std::string> create_managed(const MissionRequest& request,
                                                         const sdk::TrellionClient& client) {
  sdk::MissionCreateRequest body;
  body.goal = request.goal;
  body.conductor_model = request.architect_model;
  auto created = sdk::mission_create(client, body);
  if (!created) return std::unexpected("Trellion mission_create failed: " + created.error().text());
  auto got = sdk::mission_get(client, created->reply.mission_id);
  if (!got) return std::unexpected("Trellion mission_get failed: " + got.error().text());
  const auto& detail = got->reply;
  RemoteMission mission = base_mission(request);
  mission.id = created->reply.mission_id;
  mission.title = first_characters(request.goal, kTitleBytes);
  if (detail.status) mission.status = *detail.status;
  mission.tasks = convert_mission_tasks(detail.tasks);
  mission.sandbox_path = request.sandbox_path;
  mission.created_at = detail.created_at.value_or(utc_now_string());
  mission.updated_at = utc_now_string();
  mission.error = detail.error;
  return mission;
}

std::expected<RemoteMission, std::string> create_local(const MissionRequest& request, state::AppState& state,
                                                       shell::AppHandle& app) {
  auto credentials = resolve_architect_credentials(state, request.provider);
  if (!credentials) return std::unexpected(std::move(credentials.error()));
  RemoteMission mission = base_mission(request);
  mission.id = base::uuid_v4_text();
  auto sandbox = prepare_mission_sandbox(state, request.sandbox_path, mission.id);
  if (!sandbox) return std::unexpected(std::move(sandbox.error()));
  mission.sandbox_path = *sandbox;

  emit_mission_event(app, {mission.id, "planning_started", std::nullopt,
                           {{"goal", request.goal}, {"provider", request.provider}}});

  ArchitectPlanState plan;
  plan.title = cut_to_bytes(request.goal, kTitleBytes);
  agent::tools::ToolCallContext context;
  context.sandbox_path = *sandbox;
  context.xai_api_key = credentials->api_key;
  context.xai_base_url = credentials->xai_base_url;
  context.app = app.shared_from_this();
  context.caller_note = mission.id;
  MissionArchitectExecutor executor(plan, ArchitectVariant::creation, std::move(context));

  loop::AgentLoopConfig config;
  config.provider = request.provider;
  config.model = request.architect_model.value_or(request.model);
  config.system_prompt = architect_prompt(*sandbox);
  config.user_message = "Plan this project:\n\n" + request.goal;
  config.tools = mission_architect_tool_definitions(request.provider);
  config.base_url = credentials->xai_base_url;
  config.anthropic_base_url = credentials->anthropic_base_url;
  config.max_iterations = kArchitectTurns;
  config.max_tokens = kArchitectMaxTokens;
  const std::string id = mission.id;
  loop::AgentLoopCallbacks callbacks;
  callbacks.on_tool_call = [&app, id](const loop::LoopToolCall& call) {
    report_architect_tool_call(app, id, call.name, call.arguments);
  };
  callbacks.on_tool_result = [&app, id](const std::string& call, const std::string& text) {
    report_architect_tool_result(app, id, call, text);
  };
  callbacks.on_text = [&app, id](const std::string& text) { report_architect_thinking(app, id, text); };
  auto run = loop::agent_loop_chat_completions(
      callbacks, config, credentials->api_key,
      [&executor](const std::string& name, const nlohmann::json& input) { return executor.call(name, input); });
  if (!run) return std::unexpected(std::move(run.error()));

  {
    std::lock_guard guard(plan.tasks_lock);
    mission.tasks = plan.tasks;
  }
  if (mission.tasks.empty()) return std::unexpected(std::string("Architect finished without creating any tasks"));
  assign_task_levels(mission.tasks);
  {
    std::lock_guard guard(plan.title_lock);
    mission.title = plan.title;
  }
  {
    std::lock_guard guard(plan.context_lock);
    mission.context = plan.context;
  }
  base::logger_for(std::string(kMissionLogTarget))
      ->info("Architect planned {} tasks (cost: ${:.4f}, tokens: {}in/{}out)", mission.tasks.size(), run->cost_usd,
             run->input_tokens, run->output_tokens);
  // What planning cost is spent on the mission.
  mission.total_cost = run->cost_usd;
  mission.created_at = utc_now_string();
  mission.updated_at = utc_now_string();
  if (auto saved = save_sandbox_mission(mission); !saved) return std::unexpected(std::move(saved.error()));
  return mission;
}

}  // namespace

std::expected<RemoteMission, std::string> mission_create(MissionRequest request, state::AppState& state,
                                                         shell::AppHandle& app) {
  auto client = state::active_trellion_client(state);
  auto mission = client ? create_managed(request, *client) : create_local(request, state, app);
  if (!mission) return mission;
  emit_mission_event(app, {mission->id, "plan_ready", std::nullopt, mission_json_value(*mission)});
  return mission;
}

}  // namespace kestrune::commands::missions
