// The permission commands' handlers: each binds its arguments and the channel to its body.
#include "commands/permissions/permission_commands.h"
#include "commands/permissions/permissions_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::permissions {
namespace {

struct ModeArgs {
  std::string mode;
};
inline auto describe(records::For<ModeArgs> r) { return r.record("ModeArgs", r.required("mode", &ModeArgs::mode)); }

struct PermissionAnswerArgs {
  state::PermissionResponse response;
};
inline auto describe(records::For<PermissionAnswerArgs> r) {
  return r.record("PermissionAnswerArgs", r.required("response", &PermissionAnswerArgs::response));
}

struct PseudoAnswerArgs {
  state::PseudoBatchResponse response;
};
inline auto describe(records::For<PseudoAnswerArgs> r) {
  return r.record("PseudoAnswerArgs", r.required("response", &PseudoAnswerArgs::response));
}

}  // namespace

const shell::Command set_permission_mode_command =
    shell::bind<[](const ModeArgs& args, state::PermissionChannel& channel) {
      return set_permission_mode(channel, args.mode);
    }>;
const shell::Command get_permission_mode_command =
    shell::bind<[](state::PermissionChannel& channel) { return get_permission_mode(channel); }>;
const shell::Command agent_permission_response_command =
    shell::bind<[](PermissionAnswerArgs args, state::PermissionChannel& channel) {
      return agent_permission_response(channel, std::move(args.response));
    }>;
const shell::Command agent_pseudo_response_command =
    shell::bind<[](PseudoAnswerArgs args, state::PermissionChannel& channel) {
      return agent_pseudo_response(channel, std::move(args.response));
    }>;
const shell::Command reset_agent_permissions_command =
    shell::bind<[](state::PermissionChannel& channel) { reset_agent_permissions(channel); }>;

}  // namespace kestrune::commands::permissions
