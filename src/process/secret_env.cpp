#include "process/secret_env.h"

#include <array>

namespace kestrune::process {
namespace {

constexpr std::array<std::string_view, 18> kSecrets = {
    "ANTHROPIC_API_KEY", "OPENAI_API_KEY",    "XAI_API_KEY",       "XAI_MANAGEMENT_KEY",
    "GEMINI_API_KEY",    "GENAI_API_KEY",     "DEEPSEEK_API_KEY",  "TAI_API_KEY",
    "GITHUB_TOKEN",      "ALPACA_API_KEY",    "ALPACA_API_SECRET", "BRAVE_SEARCH_API_KEY",
    "CLOUDFLARE_API_TOKEN", "JOPLIN_API_TOKEN", "SURREALDB_CLOUD_TOKEN", "KESTRUNE_ARENA_COMPAT_API_KEY",
    "GH_TOKEN",          "GOOGLE_API_KEY",
};

}  // namespace

std::span<const std::string_view> secret_variables() { return kSecrets; }

RunOptions& without_secrets(RunOptions& options) {
  for (auto name : kSecrets) options.env.push_back({std::string(name), std::nullopt});
  return options;
}

}  // namespace kestrune::process
