#include "commands/worktree/arena_keys.h"

#include <cctype>

#include "commands/agent/session/provider_keys.h"
#include "commands/chat/chat_settings.h"
#include "commands/worktree/arena_settings.h"
#include "state/accessors.h"
#include "state/app_state.h"

namespace kestrune::commands::worktree {
namespace {

std::string trimmed(std::string text) {
  while (text.ends_with("/")) text.pop_back();
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

ArenaKeys gather_arena_keys(const state::AppState& state) {
  const auto settings = chat::chat_settings();
  const bool switch_on = state.use_trellion->get();
  const auto maker_key = state.tai_api_key->get();
  const bool managed = switch_on && maker_key.has_value();
  const std::string maker_base = trimmed(settings.trellion_base_url);

  ArenaKeys keys;
  auto& loop = keys.loop;
  if (managed) {
    loop.anthropic_key = *maker_key;
    loop.anthropic_base_url = maker_base + "/anthropic";
    loop.openai_key = *maker_key;
    loop.openai_base_url = maker_base + "/openai";
  } else {
    loop.anthropic_key = state.anthropic_api_key->get().value_or("");
    loop.anthropic_base_url = trimmed(settings.anthropic_base_url);
    loop.openai_key = state.openai_api_key->get().value_or("");
    loop.openai_base_url = trimmed(settings.openai_base_url);
  }
  auto xai = state::xai_or_trellion_credentials(state);
  loop.xai_key = xai ? xai->api_key : std::string();
  loop.xai_base_url = agent::session::api_origin(managed ? maker_base : settings.xai_base_url);
  loop.gemini_key = state.gemini_api_key->get().value_or("");
  loop.gemini_base_url = trimmed(settings.gemini_base_url);
  loop.deepseek_key = state.deepseek_api_key->get().value_or("");
  const auto arena_settings = ArenaSettings::from_environment();
  keys.compat_key = arena_settings.compat_api_key;
  keys.compat_base_url = arena_settings.compat_base_url;
  return keys;
}

std::string model_label(std::string_view model) {
  const std::string id = ascii_lower(model);
  if (has(id, "grok")) return has(id, "fast") ? "grok-fast" : "grok";
  if (has(id, "claude")) {
    if (has(id, "sonnet")) return "claude-sonnet";
    if (has(id, "opus")) return "claude-opus";
    if (has(id, "haiku")) return "claude-haiku";
    return "claude";
  }
  if (has(id, "gpt")) {
    const auto first = id.find('-');
    if (first == std::string::npos) return "gpt-x";
    const auto second = id.find('-', first + 1);
    return "gpt-" + id.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  }
  if (has(id, "gemini")) {
    if (has(id, "flash")) return "gemini-flash";
    if (has(id, "pro")) return "gemini-pro";
    return "gemini";
  }
  std::string label;
  for (char c : id) {
    if (label.size() == 12) break;
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') label += c;
  }
  return label;
}

}  // namespace kestrune::commands::worktree
