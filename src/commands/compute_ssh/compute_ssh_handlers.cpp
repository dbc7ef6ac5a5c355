// The SSH terminal commands' handlers over the managed `SshManager`.
#include "commands/compute/compute_records.h"
#include "commands/compute_ssh/compute_ssh_command_table.h"
#include "commands/compute_ssh/compute_ssh_commands.h"
#include "commands/compute_ssh/ssh_keys.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::compute_ssh {
namespace {

using OutputChannel = shell::Channel<"onOutput">;
using compute::ComputeInstanceArgs;

}  // namespace

const shell::Command compute_ssh_connect_command =
    shell::bind<[](const SshConnectArgs& args, state::AppState& state, SshManager& manager,
                   const OutputChannel& on_output) {
      return compute_ssh_connect(state, manager, args, on_output);
    }>;
const shell::Command compute_ssh_send_command = shell::bind<[](const SshSendArgs& args, SshManager& manager) {
  return compute_ssh_send(manager, args.session_id, args.data);
}>;
const shell::Command compute_ssh_resize_command = shell::bind<[](const SshResizeArgs& args, SshManager& manager) {
  return compute_ssh_resize(manager, args.session_id, args.cols, args.rows);
}>;
const shell::Command compute_ssh_output_command = shell::bind<[](const SshOutputArgs& args, SshManager& manager) {
  return compute_ssh_output(manager, args.session_id, static_cast<std::size_t>(args.lines));
}>;
const shell::Command compute_ssh_list_command =
    shell::bind<[](SshManager& manager) { return compute_ssh_list(manager); }>;
const shell::Command compute_ssh_close_command =
    shell::bind<[](const SshCloseArgs& args, state::AppState& state, SshManager& manager) {
      compute_ssh_close(state, manager, args.session_id, args.cleanup_keys);
    }>;
const shell::Command compute_ssh_keygen_command =
    shell::bind<[](const ComputeInstanceArgs& args, state::AppState& state) {
      return compute_ssh_keygen(state, args.instance_id);
    }>;
const shell::Command compute_ssh_inject_key_command =
    shell::bind<[](const ComputeInstanceArgs& args, state::AppState& state) {
      return compute_ssh_inject_key(state, args.instance_id);
    }>;

}  // namespace kestrune::commands::compute_ssh
