#include "commands/missions/mission_import.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "base/utf8.h"
#include "base/uuid.h"
#include "tools/agent_utilities.h"
#include "commands/chat/chat_settings.h"
#include "commands/missions/mission_core.h"
#include "commands/missions/mission_events.h"
#include "commands/missions/sandbox_store.h"
#include "commands/missions/service_conversions.h"
#include "net/api_origin.h"
#include "state/accessors.h"
#include "trellion/sdk/missions.h"

namespace kestrune::commands::missions {
namespace {

namespace fs = std::filesystem;
namespace sdk = ::trellion::sdk;

constexpr std::uint64_t kDirectParallelCap = 8;
constexpr std::string_view kContextSeed = "# Shared Context\n\n";

std::string trim_slashes(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

bool write_whole(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

}  // namespace

std::expected<ArchitectCredentials, std::string> resolve_architect_credentials(const state::AppState& state,
                                                                               const std::string& provider) {
  const auto settings = chat::chat_settings();
  ArchitectCredentials credentials;
  credentials.xai_base_url = net::api_origin(settings.xai_base_url);
  credentials.anthropic_base_url = net::api_origin(settings.anthropic_base_url);
  if (provider == "anthropic") {
    auto key = state.anthropic_api_key->get();
    if (!key) return std::unexpected(std::string("No Anthropic API key set (ANTHROPIC_API_KEY)"));
    credentials.api_key = std::move(*key);
    return credentials;
  }
  auto xai = state::xai_credentials(state);
  if (!xai || xai->api_key.empty()) return std::unexpected(std::string("No xAI API key set (XAI_API_KEY)"));
  credentials.api_key = xai->api_key;
  return credentials;
}

std::expected<std::string, std::string> prepare_mission_sandbox(const state::AppState& state,
                                                                const std::string& sandbox_path,
                                                                const std::string& mission_id) {
  std::string sandbox;
  if (!base::trim_whitespace(sandbox_path).empty()) {
    auto resolved = agent::utilities::resolve_project_path(sandbox_path);
    if (!resolved) return resolved;
    sandbox = std::move(*resolved);
  } else {
    auto data = state.app_data_dir->get();
    if (!data || data->empty()) return std::unexpected(std::string("app_data_dir not set"));
    sandbox = trim_slashes(*data) + "/missions/" + mission_id;
    std::error_code ec;
    fs::create_directories(sandbox, ec);
    if (ec) return std::unexpected("Failed to create mission sandbox: " + ec.message());
  }
  const std::string root = trim_slashes(sandbox);
  for (const char* sub : {"/.plan/notes", "/workspace", "/.logs"}) {
    std::error_code ec;
    fs::create_directories(root + sub, ec);
    if (ec) return std::unexpected("Failed to create workspace dir " + root + sub + ": " + ec.message());
  }
  std::error_code ec;
  (void)fs::status(root + "/.plan/context.md", ec);
  if (ec) write_whole(root + "/.plan/context.md", kContextSeed);  // a failed seed is no failure
  return sandbox;
}

std::vector<RemoteMissionTask> to_mission_tasks(const std::vector<MissionTaskInput>& tasks) {
  std::vector<RemoteMissionTask> converted;
  converted.reserve(tasks.size());
  for (const auto& input : tasks) {
    RemoteMissionTask task;
    task.id = input.id;
    task.title = input.title;
    task.instructions = input.instructions;
    task.depends_on = input.depends_on;
    task.status = "pending";
    task.model = input.model;
    converted.push_back(std::move(task));
  }
  assign_task_levels(converted);
  return converted;
}

std::expected<std::vector<RemoteMissionTask>, std::string> check_task_graph(const std::vector<MissionTaskInput>& tasks) {
  // Task ids name note and log files: one plain component each, before anything else.
  for (const auto& task : tasks)
    if (!is_plain_component(task.id)) return std::unexpected(invalid_task_id(task.id));
  std::set<std::string, std::less<>> ids;
  for (const auto& task : tasks)
    if (!ids.insert(task.id).second) return std::unexpected("Duplicate task ID: " + task.id);
  for (const auto& task : tasks) {
    for (const auto& dependency : task.depends_on) {
      if (!ids.contains(dependency)) {
        return std::unexpected("Task '" + task.id + "' depends on '" + dependency + "' which does not exist");
      }
    }
  }
  auto converted = to_mission_tasks(tasks);
  if (has_dependency_cycle(converted)) return std::unexpected(std::string("Circular dependency detected in task graph"));
  return converted;
}

nlohmann::json task_input_to_json(const MissionTaskInput& task) {
  nlohmann::json object = {{"id", task.id}, {"title", task.title}, {"instructions", task.instructions}};
  if (!task.depends_on.empty()) object["depends_on"] = task.depends_on;
  if (task.model) object["model"] = *task.model;
  return object;
}

std::uint64_t clamp_parallel(std::optional<std::uint64_t> requested, std::uint64_t cap) {
  if (!requested) return 2;
  return std::clamp<std::uint64_t>(*requested, 1, cap);
}

std::expected<RemoteMission, std::string> mission_create_direct(MissionDirectRequest request, state::AppState& state,
                                                                shell::AppHandle& app) {
  RemoteMission mission;
  mission.title = request.title;
  mission.goal = "Direct task import";
  mission.status = "planning";
  mission.model = request.model;
  mission.provider = request.provider;
  mission.max_parallel = clamp_parallel(request.max_parallel, kDirectParallelCap);
  mission.max_total_cost = request.max_total_cost;
  mission.max_task_cost = request.max_task_cost;

  const auto client = state::active_trellion_client(state);
  if (client) {
    sdk::MissionImportRequest body;
    body.goal = request.title;
    for (const auto& task : request.tasks) body.tasks.push_back(task_input_to_json(task).get<sdk::JsonObject>());
    body.auto_execute = false;
    auto imported = sdk::mission_import(*client, body);
    if (!imported) return std::unexpected("Trellion mission_import failed: " + imported.error().text());
    mission.id = imported->reply.mission_id;
    mission.tasks = to_mission_tasks(request.tasks);
    mission.sandbox_path = request.sandbox_path;
  } else {
    if (auto credentials = resolve_architect_credentials(state, request.provider); !credentials) {
      return std::unexpected(std::move(credentials.error()));
    }
    mission.id = base::uuid_v4_text();
    auto sandbox = prepare_mission_sandbox(state, request.sandbox_path, mission.id);
    if (!sandbox) return std::unexpected(std::move(sandbox.error()));
    auto tasks = check_task_graph(request.tasks);
    if (!tasks) return std::unexpected(std::move(tasks.error()));
    mission.tasks = std::move(*tasks);
    mission.sandbox_path = std::move(*sandbox);
  }
  mission.created_at = utc_now_string();
  mission.updated_at = utc_now_string();
  if (!client) {
    if (auto saved = save_sandbox_mission(mission); !saved) return std::unexpected(std::move(saved.error()));
  }
  emit_mission_event(app, {mission.id, "plan_ready", std::nullopt, mission_json_value(mission)});
  return mission;
}

std::expected<RemoteMission, std::string> mission_update_plan(const state::AppState& state,
                                                              const std::string& mission_id,
                                                              const std::string& sandbox_path,
                                                              const std::vector<MissionTaskInput>& tasks,
                                                              const std::optional<std::string>& context) {
  if (auto client = state::active_trellion_client(state)) {
    sdk::MissionPlanUpdateRequest body;
    body.tasks.emplace();
    for (const auto& task : tasks) body.tasks->push_back(task_input_to_json(task).get<sdk::JsonObject>());
    body.context = context;
    if (auto updated = sdk::mission_update_plan(*client, mission_id, body); !updated) {
      return std::unexpected("Trellion mission_update_plan failed: " + updated.error().text());
    }
    auto got = sdk::mission_get(*client, mission_id);
    if (!got) return std::unexpected("Trellion mission_get failed: " + got.error().text());
    RemoteMission mission = convert_listed_mission(got->reply, sandbox_path);
    if (!got->reply.status) mission.status = "planning";
    mission.context = context.value_or("");
    mission.updated_at = utc_now_string();
    return mission;
  }
  auto sandbox = agent::utilities::resolve_project_path(sandbox_path);
  if (!sandbox) return std::unexpected(std::move(sandbox.error()));
  const std::string root = trim_slashes(*sandbox);
  return update_sandbox_mission(*sandbox, mission_id, [&](RemoteMission& mission) -> std::expected<void, std::string> {
    if (mission.status != "planning") {
      return std::unexpected("Cannot update plan in '" + mission.status + "' status");
    }
    auto checked = check_task_graph(tasks);
    if (!checked) return std::unexpected(std::move(checked.error()));
    mission.tasks = std::move(*checked);
    if (context) {
      mission.context = *context;
      write_whole(root + "/.plan/context.md", *context);  // the field is what counts; the file follows it
    }
    mission.updated_at = utc_now_string();
    return {};
  });
}

}  // namespace kestrune::commands::missions
