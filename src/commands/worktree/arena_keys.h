#pragma once
// The credentials an arena's agents and its review use, gathered once when the arena is made,
// and the short model labels that go into worktree and branch names.

#include <string>
#include <string_view>

#include "providers/agent_loop.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::worktree {

struct ArenaKeys {
  providers::ProviderKeys loop;  // the agent loops' keys and addresses (Anthropic, xAI, OpenAI, Gemini, DeepSeek)
  // The OpenAI-compatible endpoint of the review (a setting; empty when not configured).
  std::string compat_key;
  std::string compat_base_url;
};

// In managed mode (switch on and the maker's key present) Anthropic, xAI and OpenAI go through
// the maker's service; otherwise each provider's own key and address. An empty key is no error.
ArenaKeys gather_arena_keys(const state::AppState& state);

// "grok-fast", "claude-sonnet", "gpt-5.2", "gemini-pro", …, or the first 12 letters, digits and
// hyphens of the lower-cased id.
std::string model_label(std::string_view model);

}  // namespace kestrune::commands::worktree
