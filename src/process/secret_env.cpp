#include "process/secret_env.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/hidden_environment.h"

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

// "PWD" and "OLDPWD", the shell's folders, end in none of these.
constexpr std::array<std::string_view, 7> kSecretEndings = {"_KEY", "_TOKEN", "_SECRET", "_PASSWORD",
                                                            "PASSWD", "_PWD",  "_PAT"};
constexpr std::array<std::string_view, 4> kSecretParts = {"SECRET_ACCESS", "API_KEY", "PASSWORD", "WEBHOOK"};

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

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

bool holds_url_password(std::string_view value) {
  for (auto at = value.find("://"); at != std::string_view::npos; at = value.find("://", at + 3)) {
    if (at == 0 || !is_scheme_char(value[at - 1])) continue;
    // The authority ends at the path, the query, the fragment or a blank (a list of addresses).
    const std::string_view rest = value.substr(at + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?# \t\n,;"));
    const auto user_end = authority.rfind('@');
    if (user_end == std::string_view::npos) continue;
    const std::string_view user_info = authority.substr(0, user_end);
    const auto colon = user_info.find(':');
    if (colon != std::string_view::npos && colon + 1 < user_info.size()) return true;
  }
  return false;
}

void hide_own_keys_from_children() {
  // GitHub's tokens stay: gh and git's credential helpers, which this program runs for the user,
  // read them from the environment.
  std::vector<std::string_view> own;
  for (auto name : kSecrets)
    if (name != "GITHUB_TOKEN" && name != "GH_TOKEN") own.push_back(name);
  base::hide_environment_variables(own);
}

RunOptions& with_own_keys(RunOptions& options) {
  for (auto name : kSecrets)
    if (auto value = base::hidden_environment_value(name)) options.env.push_back({std::string(name), std::move(*value)});
  return options;
}

RunOptions& without_secrets(RunOptions& options) {
  for (auto name : kSecrets) options.env.push_back({std::string(name), std::nullopt});
  // Names nobody here knows (a cloud's, a broker's, the user's own) are judged by their shape.
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    if (name.empty() || std::ranges::find(kSecrets, name) != kSecrets.end()) continue;
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1);
    if (is_secret_variable(name) || holds_url_password(value)) options.env.push_back({std::string(name), std::nullopt});
  }
  return options;
}

}  // namespace kestrune::process
