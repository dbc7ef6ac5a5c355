// The toolkit commands' handlers.
#include "commands/toolkit/toolkit_command_table.h"
#include "commands/toolkit/toolkit_dir.h"
#include "shell/bind.h"

namespace kestrune::commands::toolkit {

// The lambda only forwards its arguments; the folder check and the error texts are in
// scan_toolkit_dir.
const shell::Command scan_toolkit_dir_command =
    shell::bind<[](const ScanToolkitDirArgs& args) { return scan_toolkit_dir(args); }>;

}  // namespace kestrune::commands::toolkit
