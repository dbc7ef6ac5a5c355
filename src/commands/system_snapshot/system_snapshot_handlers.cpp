// The system snapshot command's handler: no arguments, and the body never fails.
#include "commands/system_snapshot/system_snapshot.h"
#include "commands/system_snapshot/system_snapshot_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::system_snapshot {

const shell::Command generate_system_snapshot_command = shell::bind<[] { return generate_system_snapshot(); }>;

}  // namespace kestrune::commands::system_snapshot
