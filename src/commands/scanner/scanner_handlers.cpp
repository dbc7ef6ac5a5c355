// The scanner commands' handlers: each binds its arguments to its body.
#include "commands/scanner/ai_scan.h"
#include "commands/scanner/scanner_command_table.h"
#include "commands/scanner/scanners.h"
#include "commands/scanner/stdlib_path.h"
#include "shell/bind.h"

namespace kestrune::commands::scanner {

// A const object at namespace scope is normally private to its source file. The extern
// declarations in the command table's header, included above, are what let kCommands take these
// addresses.
const shell::Command static_scan_command =
    shell::bind<[](const StaticScanArgs& args) { return static_scan(args); }>;
// The body takes two plain strings rather than the record, so the handler unpacks it.
const shell::Command concatenate_path_command =
    shell::bind<[](const ConcatenatePathArgs& args) { return concatenate_path(args.path, args.mode); }>;
const shell::Command detect_stdlib_path_command =
    shell::bind<[](const DetectStdlibPathArgs& args) { return detect_stdlib_path(args); }>;
// The one handler here that also asks for the application state.
const shell::Command ai_scan_command =
    shell::bind<[](const AiScanArgs& args, state::AppState& state) { return ai_scan(args.request, state); }>;

}  // namespace kestrune::commands::scanner
