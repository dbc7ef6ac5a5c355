#pragma once
// The programs an allowed program would start on its own: env's and xargs's command, find's
// -exec commands (and "rm" for -delete), npx's package binary, rg's --pre program, and "sh" for the wrappers whose
// command we cannot see (awk's system(), awk -f, tar's command options, git -c).

#include <span>
#include <string>
#include <vector>

namespace tool_shell_exec {

// Each inner command as its words (program first); empty when `program` runs nothing else.
std::vector<std::vector<std::string>> wrapped_commands(const std::string& program,
                                                       std::span<const std::string> arguments);

}  // namespace tool_shell_exec
