#include "process/secret_env.h"

#include <algorithm>
#include <array>
#include <string>

extern char** environ;

namespace kestrune::process {
namespace {

// Every variable a key slot, a provider road or a settings reader of this program takes a
// credential from.
constexpr std::array<std::string_view, 20> kSecrets = {
    "ANTHROPIC_API_KEY", "OPENAI_API_KEY",    "XAI_API_KEY",       "XAI_MANAGEMENT_KEY",
    "GEMINI_API_KEY",    "GENAI_API_KEY",     "DEEPSEEK_API_KEY",  "TAI_API_KEY",
    "GITHUB_TOKEN",      "ALPACA_API_KEY",    "ALPACA_API_SECRET", "BRAVE_SEARCH_API_KEY",
    "CLOUDFLARE_API_TOKEN", "JOPLIN_API_TOKEN", "SURREALDB_CLOUD_TOKEN", "KESTRUNE_ARENA_COMPAT_API_KEY",
    "GH_TOKEN",          "GOOGLE_API_KEY",    "GOOGLE_ACCESS_TOKEN", "KESTRUNE_GOOGLE_CLIENT_SECRET",
};

constexpr std::array<std::string_view, 4> kSecretEndings = {"_KEY", "_TOKEN", "_SECRET", "_PASSWORD"};
constexpr std::array<std::string_view, 2> kSecretParts = {"SECRET_ACCESS", "API_KEY"};

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  });
  return out;
}

}  // namespace

std::span<const std::string_view> secret_variables() { return kSecrets; }

bool is_secret_variable(std::string_view name) {
  if (std::ranges::find(kSecrets, name) != kSecrets.end()) return true;
  const std::string upper = upper_ascii(name);
  const std::string_view text(upper);
  return std::ranges::any_of(kSecretEndings, [&](std::string_view end) { return text.ends_with(end); }) ||
         std::ranges::any_of(kSecretParts, [&](std::string_view part) { return text.contains(part); });
}

RunOptions& without_secrets(RunOptions& options) {
  for (auto name : kSecrets) options.env.push_back({std::string(name), std::nullopt});
  // Names nobody here knows (a cloud's, a broker's, the user's own) are judged by their shape.
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (name.empty() || std::ranges::find(kSecrets, name) != kSecrets.end()) continue;
    if (is_secret_variable(name)) options.env.push_back({std::string(name), std::nullopt});
  }
  return options;
}

}  // namespace kestrune::process
