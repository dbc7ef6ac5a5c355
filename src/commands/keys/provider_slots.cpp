#include "commands/keys/provider_slots.h"

#include <array>
#include <utility>

namespace kestrune::commands::keys {
namespace {

using state::AppState;

constexpr std::array<std::pair<std::string_view, runtime::TextSlot AppState::*>, 15> kProviders{{
    {"xai", &AppState::xai_api_key},
    {"xai_management", &AppState::xai_management_key},
    {"openai", &AppState::openai_api_key},
    {"anthropic", &AppState::anthropic_api_key},
    {"gemini", &AppState::gemini_api_key},
    {"deepseek", &AppState::deepseek_api_key},
    {"alpaca", &AppState::alpaca_api_key},
    {"alpaca_secret", &AppState::alpaca_api_secret},
    {"github", &AppState::github_token},
    {"brave_search", &AppState::brave_search_api_key},
    {"joplin", &AppState::joplin_api_token},
    {"cloudflare_token", &AppState::cloudflare_api_token},
    {"cloudflare_account", &AppState::cloudflare_account_id},
    {"trellion", nullptr},
    {"proxy", nullptr},
}};

}  // namespace

std::optional<ProviderSlot> find_provider_slot(std::string_view provider) {
  for (const auto& [name, slot] : kProviders) {
    if (name == provider) return ProviderSlot{slot};
  }
  return std::nullopt;
}

}  // namespace kestrune::commands::keys
