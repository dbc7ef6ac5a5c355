#include "providers/provider_settings.h"

#include <mutex>
#include <optional>

#include "base/utf8.h"

namespace kestrune::providers {
namespace {

std::mutex settings_mutex;
std::optional<ProviderSettings> current;

}  // namespace

ProviderSettings ProviderSettings::from_environment() {
  ProviderSettings settings;
  const auto take = [](const char* name, std::string& field) {
    if (auto value = base::utf8_env(name); value && !value->empty()) field = *value;
  };
  take("KESTRUNE_DEEPSEEK_BASE_URL", settings.deepseek_base_url);
  take("KESTRUNE_ANTHROPIC_API_HOST", settings.anthropic_api_host);
  take("KESTRUNE_DEEPSEEK_API_HOST", settings.deepseek_api_host);
  take("KESTRUNE_GOOGLE_API_DOMAIN", settings.google_api_domain);
  take("KESTRUNE_GEMINI_API_HOST", settings.gemini_api_host);
  take("KESTRUNE_VERTEX_AI_HOST", settings.vertex_ai_host);
  take("KESTRUNE_GEMINI_CU_BASE_URL", settings.gemini_cu_base_url);
  take("KESTRUNE_CU_SEARCH_URL", settings.cu_search_url);
  if (auto allow = base::utf8_env("KESTRUNE_ALLOW_LOCAL_ADDRESSES")) {
    settings.allow_local_addresses = *allow == "1" || *allow == "true";
  }
  return settings;
}

ProviderSettings provider_settings() {
  std::lock_guard lock(settings_mutex);
  if (!current) current = ProviderSettings::from_environment();
  return *current;
}

void set_provider_settings(ProviderSettings settings) {
  std::lock_guard lock(settings_mutex);
  current = std::move(settings);
}

}  // namespace kestrune::providers
