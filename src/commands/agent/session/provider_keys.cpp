#include "commands/agent/session/provider_keys.h"

#include "commands/chat/chat_settings.h"
#include "state/accessors.h"
#include "state/app_state.h"

namespace kestrune::commands::agent::session {

std::expected<ProviderKeySet, std::string> gather_provider_keys(state::AppState& state) {
  const auto settings = chat::chat_settings();
  auto xai = state::xai_credentials(state);
  if (!xai) return std::unexpected(xai.error());
  ProviderKeySet keys;
  keys.xai_key = xai->api_key;
  // The setting (a fake in tests) wins over the fixed endpoint; both may end in /v1.
  keys.xai_base_url = api_origin(settings.xai_base_url);
  keys.xai_management_key = state.xai_management_key->get().value_or(keys.xai_key);
  keys.use_trellion = state.use_trellion->get();
  keys.tai_key = state.tai_api_key->get();
  keys.tai_base_url = settings.trellion_base_url;
  const bool managed = keys.use_trellion;
  if (managed) {
    keys.openai_key = keys.tai_key;
    keys.gemini_key = keys.tai_key;
  } else {
    keys.openai_key = state.openai_api_key->get();
    keys.gemini_key = state.gemini_api_key->get();
  }
  const bool maker = managed && keys.tai_key.has_value();
  const std::string tai = keys.tai_key.value_or("");
  const std::string& base = keys.tai_base_url;
  keys.anthropic = maker ? KeyAndBase{tai, base + "/anthropic"}
                         : KeyAndBase{state.anthropic_api_key->get().value_or(""), settings.anthropic_base_url};
  keys.openai = maker ? KeyAndBase{tai, base + "/openai"}
                      : KeyAndBase{state.openai_api_key->get().value_or(""), settings.openai_base_url};
  if (maker) {
    keys.google = {tai, base + "/google"};
    keys.deepseek = {tai, base + "/deepseek"};
    keys.vertex = {tai, base + "/vertex"};
  } else if (managed) {
    keys.google = {"", base + "/google"};
    keys.deepseek = {"", base + "/deepseek"};
  } else {
    keys.google = {state.gemini_api_key->get().value_or(""), settings.gemini_base_url};
    keys.deepseek = {state.deepseek_api_key->get().value_or(""), settings.deepseek_base_url};
  }
  keys.sandbox = active_sandbox(state);
  keys.sandbox_running = keys.sandbox && keys.sandbox->is_running();
  if (state.permission_channel) state.permission_channel->clear_trusted();
  return keys;
}

providers::ProviderKeys loop_keys(const ProviderKeySet& keys) {
  auto trimmed = [](std::string text) {
    while (text.ends_with("/")) text.pop_back();
    return text;
  };
  providers::ProviderKeys out;
  out.anthropic_key = keys.anthropic.key;
  out.anthropic_base_url = trimmed(keys.anthropic.base);
  out.openai_key = keys.openai.key;
  out.openai_base_url = trimmed(keys.openai.base);
  out.xai_key = keys.xai_key;
  out.xai_base_url = keys.xai_base_url;
  out.gemini_key = keys.google.key;
  out.gemini_base_url = trimmed(keys.google.base);
  out.vertex_key = keys.vertex.key;
  out.vertex_base_url = trimmed(keys.vertex.base);
  out.deepseek_key = keys.deepseek.key;
  return out;
}

}  // namespace kestrune::commands::agent::session
