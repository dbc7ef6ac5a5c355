// The relay commands' handlers.
#include "commands/remote/remote_command_table.h"
#include "commands/remote/remote_commands.h"
#include "commands/remote/remote_state.h"
#include "shell/app_handle.h"
#include "shell/bind.h"

namespace kestrune::commands::remote {

const shell::Command brivel_connect_command = shell::bind<[](state::AppState& state, state::PermissionChannel&,
                                                             shell::AppHandle& app) {
  // The bridge keeps the channel past this call, so it takes the shared handle, not the reference
  // the binding checks for.
  return brivel_connect(state, app.state<state::PermissionChannel>(), app);
}>;
const shell::Command brivel_pair_accept_command =
    shell::bind<[](const BrivelPairAcceptArgs& args, state::AppState& state) {
      return brivel_pair_accept(state, args.qr_json);
    }>;
const shell::Command brivel_disconnect_command =
    shell::bind<[](state::AppState& state, shell::AppHandle& app) { brivel_disconnect(state, app); }>;
const shell::Command brivel_unpair_command =
    shell::bind<[](state::AppState& state, shell::AppHandle& app) { brivel_unpair(state, app); }>;
const shell::Command brivel_init_command = shell::bind<[](state::AppState& state) { return brivel_init(state); }>;
const shell::Command brivel_pair_generate_command =
    shell::bind<[](state::AppState& state) { return brivel_pair_generate(state); }>;
const shell::Command brivel_status_command = shell::bind<[](state::AppState& state) { return brivel_status(state); }>;
const shell::Command brivel_send_command = shell::bind<[](const BrivelSendArgs& args, state::AppState& state) {
  return brivel_send(state, args.message);
}>;
const shell::Command brivel_get_remote_folder_command = shell::bind<[](state::AppState& state) {
  auto folder = remote_folder(state);
  return BrivelRemoteFolder{folder ? std::optional<std::string>(folder->string()) : std::nullopt};
}>;
const shell::Command brivel_set_remote_folder_command =
    shell::bind<[](const BrivelRemoteFolder& args, state::AppState& state) {
      return set_remote_folder(state, args.folder);
    }>;

}  // namespace kestrune::commands::remote
