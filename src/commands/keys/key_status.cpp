#include "commands/keys/key_status.h"

namespace kestrune::commands::keys {
namespace {

bool present(const runtime::TextSlot& slot) {
  return slot->read([](const std::optional<std::string>& value) { return value.has_value(); });
}

}  // namespace

ApiKeyStatus get_api_key_status(const state::AppState& state) {
  const bool switch_on = state.use_trellion->get();
  // The maker's slot is read for the managed rule only while the switch is on.
  const bool managed = switch_on && present(state.tai_api_key);

  ApiKeyStatus status;
  status.xai = managed || present(state.xai_api_key);
  status.xai_management = present(state.xai_management_key);
  status.trellion = present(state.tai_api_key);
  status.proxy = present(state.tai_api_key);
  status.use_trellion = switch_on;
  status.use_proxy = switch_on;
  status.openai = managed || present(state.openai_api_key);
  status.anthropic = managed || present(state.anthropic_api_key);
  status.gemini = managed || present(state.gemini_api_key);
  status.deepseek = managed || present(state.deepseek_api_key);
  status.alpaca = present(state.alpaca_api_key);
  status.alpaca_secret = present(state.alpaca_api_secret);
  status.github = present(state.github_token);
  status.brave_search = present(state.brave_search_api_key);
  status.joplin = present(state.joplin_api_token);
  status.cloudflare_token = present(state.cloudflare_api_token);
  status.cloudflare_account = present(state.cloudflare_account_id);
  return status;
}

}  // namespace kestrune::commands::keys
