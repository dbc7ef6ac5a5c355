#pragma once
// The one filter every tool's result passes on its way into the conversation, the activity log,
// the page's events and the journal, whatever tool made it (a built-in one, an extension's, an MCP
// server's, a sub-agent's, a command or code run on the host or in the sandbox).

#include <string>
#include <string_view>

namespace kestrune::commands::permissions {

// `output` as it may be shown: what git's own files and listings show of a login hidden
// (without_git_logins), and every login the app knows of git's masked wherever it stands
// (without_known_logins; `folder` is the call's project folder, empty where it has none).
std::string shown_tool_result(std::string_view tool_name, std::string_view arguments, std::string output,
                              std::string_view folder);

}  // namespace kestrune::commands::permissions
