// The service mission commands' handlers: each binds its arguments and the states to its body.
#include "commands/missions/architect_chat.h"
#include "commands/missions/mission_create.h"
#include "commands/missions/mission_execute.h"
#include "commands/missions/mission_import.h"
#include "commands/missions/mission_queries.h"
#include "commands/missions/missions_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::missions {
namespace {

struct ServiceMissionListArgs {
  std::string sandbox_path;
};
inline auto describe(records::For<ServiceMissionListArgs> r) {
  return r.record("ServiceMissionListArgs", r.required("sandboxPath", &ServiceMissionListArgs::sandbox_path));
}

struct ServiceMissionArgs {
  std::string mission_id;
  std::string sandbox_path;
};
inline auto describe(records::For<ServiceMissionArgs> r) {
  return r.record("ServiceMissionArgs", r.required("missionId", &ServiceMissionArgs::mission_id),
                  r.required("sandboxPath", &ServiceMissionArgs::sandbox_path));
}

// The user's confirmation that the workers' commands may run unconfined (no bubblewrap).
struct ServiceMissionExecuteArgs {
  std::string mission_id;
  std::string sandbox_path;
  std::optional<bool> allow_unconfined;
};
inline auto describe(records::For<ServiceMissionExecuteArgs> r) {
  using R = ServiceMissionExecuteArgs;
  return r.record("ServiceMissionExecuteArgs", r.required("missionId", &R::mission_id),
                  r.required("sandboxPath", &R::sandbox_path), r.defaulted("allowUnconfined", &R::allow_unconfined));
}

struct ServiceMissionWorkerLogArgs {
  std::string mission_id;
  std::string task_id;
  std::string sandbox_path;
};
inline auto describe(records::For<ServiceMissionWorkerLogArgs> r) {
  using R = ServiceMissionWorkerLogArgs;
  return r.record("ServiceMissionWorkerLogArgs", r.required("missionId", &R::mission_id),
                  r.required("taskId", &R::task_id), r.required("sandboxPath", &R::sandbox_path));
}

struct ServiceMissionContextArgs {
  std::string mission_id;
  std::string sandbox_path;
  std::string content;
};
inline auto describe(records::For<ServiceMissionContextArgs> r) {
  using R = ServiceMissionContextArgs;
  return r.record("ServiceMissionContextArgs", r.required("missionId", &R::mission_id),
                  r.required("sandboxPath", &R::sandbox_path), r.required("content", &R::content));
}

struct ServiceMissionCreateArgs {
  MissionRequest request;
};
inline auto describe(records::For<ServiceMissionCreateArgs> r) {
  return r.record("ServiceMissionCreateArgs", r.required("request", &ServiceMissionCreateArgs::request));
}

struct ServiceMissionDirectArgs {
  MissionDirectRequest request;
};
inline auto describe(records::For<ServiceMissionDirectArgs> r) {
  return r.record("ServiceMissionDirectArgs", r.required("request", &ServiceMissionDirectArgs::request));
}

struct ServiceMissionPlanArgs {
  std::string mission_id;
  std::string sandbox_path;
  std::vector<MissionTaskInput> tasks;
  std::optional<std::string> context;
};
inline auto describe(records::For<ServiceMissionPlanArgs> r) {
  using R = ServiceMissionPlanArgs;
  return r.record("ServiceMissionPlanArgs", r.required("missionId", &R::mission_id),
                  r.required("sandboxPath", &R::sandbox_path), r.required("tasks", &R::tasks),
                  r.defaulted("context", &R::context));
}

struct ServiceMissionChatArgs {
  std::string mission_id;
  std::string sandbox_path;
  std::string message;
};
inline auto describe(records::For<ServiceMissionChatArgs> r) {
  using R = ServiceMissionChatArgs;
  return r.record("ServiceMissionChatArgs", r.required("missionId", &R::mission_id),
                  r.required("sandboxPath", &R::sandbox_path), r.required("message", &R::message));
}

}  // namespace

const shell::Command mission_chat_architect_command =
    shell::bind<[](const ServiceMissionChatArgs& args, state::AppState& state, shell::AppHandle& app) {
      return mission_chat_architect(state, app, args.mission_id, args.sandbox_path, args.message);
    }>;

const shell::Command mission_create_command =
    shell::bind<[](ServiceMissionCreateArgs args, state::AppState& state, shell::AppHandle& app) {
      return mission_create(std::move(args.request), state, app);
    }>;

const shell::Command mission_create_direct_command =
    shell::bind<[](ServiceMissionDirectArgs args, state::AppState& state, shell::AppHandle& app) {
      return mission_create_direct(std::move(args.request), state, app);
    }>;

const shell::Command mission_execute_command =
    shell::bind<[](const ServiceMissionExecuteArgs& args, state::AppState& state, shell::AppHandle& app) {
      return mission_execute(state, app, args.mission_id, args.sandbox_path, args.allow_unconfined);
    }>;

const shell::Command mission_update_plan_command =
    shell::bind<[](const ServiceMissionPlanArgs& args, state::AppState& state) {
      return mission_update_plan(state, args.mission_id, args.sandbox_path, args.tasks, args.context);
    }>;

const shell::Command mission_list_command =
    shell::bind<[](const ServiceMissionListArgs& args, state::AppState& state) {
      return mission_list(state, args.sandbox_path);
    }>;

const shell::Command mission_get_command = shell::bind<[](const ServiceMissionArgs& args, state::AppState& state) {
  return mission_get(state, args.mission_id, args.sandbox_path);
}>;

const shell::Command mission_pause_command = shell::bind<[](const ServiceMissionArgs& args, state::AppState& state) {
  return mission_pause(state, args.mission_id, args.sandbox_path);
}>;

const shell::Command mission_cancel_command = shell::bind<[](const ServiceMissionArgs& args, state::AppState& state) {
  return mission_cancel(state, args.mission_id, args.sandbox_path);
}>;

const shell::Command mission_get_worker_log_command = shell::bind<[](const ServiceMissionWorkerLogArgs& args) {
  return mission_get_worker_log(args.task_id, args.sandbox_path);
}>;

const shell::Command mission_update_context_command = shell::bind<[](const ServiceMissionContextArgs& args) {
  return mission_update_context(args.sandbox_path, args.content);
}>;

}  // namespace kestrune::commands::missions
