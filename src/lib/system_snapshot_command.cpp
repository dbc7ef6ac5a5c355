#include "lib/system_snapshot_command.h"

#include "commands/system_snapshot/system_snapshot.h"
#include "lib/command_args.h"

namespace kestrune::lib {

void handle_generate_system_snapshot(shell::Call call) {
  // No arguments: the payload is not read. The body never fails.
  answer(call, std::expected<SystemSnapshotResult, std::string>(
                   commands::system_snapshot::generate_system_snapshot()));
}

}  // namespace kestrune::lib
