// The compute commands' handlers.
#include "commands/compute/compute_command_table.h"
#include "commands/compute/compute_commands.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::compute {

const shell::Command compute_templates_command =
    shell::bind<[](state::AppState& state) { return compute_templates(state); }>;
const shell::Command compute_list_instances_command =
    shell::bind<[](state::AppState& state) { return compute_list_instances(state); }>;
const shell::Command compute_instance_status_command =
    shell::bind<[](const ComputeInstanceArgs& args, state::AppState& state) {
      return compute_instance_status(state, args.instance_id);
    }>;
const shell::Command compute_provision_command =
    shell::bind<[](const ComputeProvisionArgs& args, state::AppState& state) {
      return compute_provision(state, args.request);
    }>;
const shell::Command compute_transfer_command =
    shell::bind<[](const ComputeTransferArgs& args, state::AppState& state) {
      return compute_transfer(state, args.request);
    }>;
const shell::Command compute_teardown_command =
    shell::bind<[](const ComputeInstanceArgs& args, state::AppState& state) {
      return compute_teardown(state, args.instance_id);
    }>;
const shell::Command compute_execute_command =
    shell::bind<[](const ComputeExecuteArgs& args, state::AppState& state) {
      return compute_execute(state, args.instance_id, args.command);
    }>;

}  // namespace kestrune::commands::compute
