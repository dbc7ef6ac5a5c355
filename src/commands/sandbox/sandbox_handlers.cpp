// The sandbox commands' handlers.
#include "commands/sandbox/sandbox_command_table.h"
#include "commands/sandbox/sandbox_commands.h"
#include "shell/bind.h"

namespace kestrune::commands::sandbox {
namespace {

struct ConfigArgs {
  SandboxConfig config;
};
inline auto describe(records::For<ConfigArgs> r) {
  return r.record("SandboxConfigArgs", r.required("config", &ConfigArgs::config));
}

struct DaemonArgs {
  std::string runtime;
};
inline auto describe(records::For<DaemonArgs> r) {
  return r.record("SandboxStartDaemonArgs", r.required("runtime", &DaemonArgs::runtime));
}

}  // namespace

const shell::Command sandbox_get_config_command =
    shell::bind<[](state::AppState& state) { return sandbox_get_config(state); }>;
const shell::Command sandbox_set_config_command =
    shell::bind<[](const ConfigArgs& args, state::AppState& state) { sandbox_set_config(state, args.config); }>;
const shell::Command sandbox_start_command =
    shell::bind<[](const ConfigArgs& args, state::AppState& state) { return sandbox_start(state, args.config); }>;
const shell::Command sandbox_stop_command = shell::bind<[](state::AppState& state) { return sandbox_stop(state); }>;
const shell::Command sandbox_status_cmd_command =
    shell::bind<[](state::AppState& state) { return sandbox_status(state); }>;
const shell::Command sandbox_start_daemon_command =
    shell::bind<[](const DaemonArgs& args) { return sandbox_start_daemon(args.runtime); }>;
const shell::Command sandbox_detect_runtimes_command =
    shell::bind<[](state::AppState& state) { return sandbox_detect_runtimes(state); }>;
const shell::Command sandbox_build_image_command =
    shell::bind<[](state::AppState& state) { return sandbox_build_image(state); }>;

}  // namespace kestrune::commands::sandbox
