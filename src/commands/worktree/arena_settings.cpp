#include "commands/worktree/arena_settings.h"

#include "base/utf8.h"

namespace kestrune::commands::worktree {

ArenaSettings ArenaSettings::from_environment() {
  ArenaSettings settings;
  if (auto value = base::utf8_env("KESTRUNE_ARENA_COMPAT_BASE_URL")) settings.compat_base_url = *value;
  while (settings.compat_base_url.ends_with("/")) settings.compat_base_url.pop_back();
  if (auto value = base::utf8_env("KESTRUNE_ARENA_COMPAT_API_KEY")) settings.compat_api_key = *value;
  if (auto value = base::utf8_env("KESTRUNE_ARENA_AGENT_EMAIL"); value && !value->empty()) settings.agent_email = *value;
  return settings;
}

}  // namespace kestrune::commands::worktree
