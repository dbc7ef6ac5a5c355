#pragma once
// The arenas' own settings, read from the environment on every call: the OpenAI-compatible
// endpoint some review models go to, and the e-mail address on agents' commits.

#include <string>

namespace kestrune::commands::worktree {

struct ArenaSettings {
  // KESTRUNE_ARENA_COMPAT_BASE_URL and KESTRUNE_ARENA_COMPAT_API_KEY; empty when unset.
  std::string compat_base_url;
  std::string compat_api_key;
  // KESTRUNE_ARENA_AGENT_EMAIL.
  std::string agent_email = "arena-agent@kestrune.local";

  static ArenaSettings from_environment();
};

}  // namespace kestrune::commands::worktree
