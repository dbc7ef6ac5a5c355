#include "commands/worktree/model_options.h"

namespace kestrune::commands::worktree {

std::vector<ModelOption> mc_model_options() {
  return {
      {"claude-sonnet-4-5-20250929", "Claude Sonnet 4.5"},
      {"claude-haiku-4-5-20251001", "Claude Haiku 4.5"},
      {"claude-opus-4-5", "Claude Opus 4.5"},
      {"claude-opus-4-6", "Claude Opus 4.6"},
      {"claude-sonnet-4-6", "Claude Sonnet 4.6"},
      {"grok-4-1-fast-reasoning", "Grok 4.1 Fast"},
      {"grok-4-1-fast-non-reasoning", "Grok 4.1 Fast (no reasoning)"},
      {"grok-code-fast-1", "Grok Code Fast"},
      {"gpt-5.2", "GPT-5.2"},
      {"gpt-5.2-codex", "GPT-5.2 Codex"},
      {"gpt-5-mini", "GPT-5 Mini"},
      {"gpt-5-nano", "GPT-5 Nano"},
  };
}

}  // namespace kestrune::commands::worktree
