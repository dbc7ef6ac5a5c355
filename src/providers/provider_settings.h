#pragma once
// The public addresses and host names the provider code is configured with. Each has its public
// default and is replaced by its environment variable when set; tests put in their own values.

#include <string>

namespace kestrune::providers {

struct ProviderSettings {
  // DeepSeek's Anthropic-compatible endpoint, for "deepseek-" models (KESTRUNE_DEEPSEEK_BASE_URL).
  std::string deepseek_base_url = "https://api.deepseek.com/anthropic";
  // Base URLs containing either host get the bare key in "x-api-key"; others are proxies.
  std::string anthropic_api_host = "api.anthropic.com";  // KESTRUNE_ANTHROPIC_API_HOST
  std::string deepseek_api_host = "api.deepseek.com";    // KESTRUNE_DEEPSEEK_API_HOST
  // Base URLs containing the domain get "x-goog-api-key"; others are relays.
  std::string google_api_domain = "googleapis.com";                    // KESTRUNE_GOOGLE_API_DOMAIN
  std::string gemini_api_host = "generativelanguage.googleapis.com";  // KESTRUNE_GEMINI_API_HOST
  std::string vertex_ai_host = "aiplatform.googleapis.com";           // KESTRUNE_VERTEX_AI_HOST
  // The Gemini API endpoint of computer use (KESTRUNE_GEMINI_CU_BASE_URL).
  std::string gemini_cu_base_url = "https://generativelanguage.googleapis.com";
  // The page the "search" action of computer use opens (KESTRUNE_CU_SEARCH_URL).
  std::string cu_search_url = "https://www.google.com/";
  // "allow local addresses": lets computer use open loopback and private addresses
  // (KESTRUNE_ALLOW_LOCAL_ADDRESSES = "1" or "true"); off by default.
  bool allow_local_addresses = false;

  static ProviderSettings from_environment();
};

// A copy of the settings in force: read from the environment on first use unless replaced.
ProviderSettings provider_settings();
// Replaces the settings in force (tests, before any run starts).
void set_provider_settings(ProviderSettings settings);

}  // namespace kestrune::providers
