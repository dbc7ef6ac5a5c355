/*
 * Reads the listed variables of this process first and only then replaces the child's settings, so
 * whatever command.env held before is dropped, not merged.
 */
#include "commands/terminal_env/env_allowlist.h"

#include <string>

#include "base/utf8.h"

namespace kestrune::commands::terminal_env {

void apply_env_allowlist(process::RunOptions& command) {
  std::vector<process::EnvChange> kept;
  for (std::string_view name : ENV_ALLOWLIST) {
    const std::string key(name);
    if (auto value = base::utf8_env(key.c_str())) kept.push_back({key, std::move(*value)});
  }
  command.empty_env = true;
  command.env = std::move(kept);
}

}  // namespace kestrune::commands::terminal_env
