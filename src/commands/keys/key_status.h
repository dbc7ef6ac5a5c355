#pragma once
// Which credentials the native side holds, as booleans only: no key text, prefix, length or
// mask ever leaves through this report.

#include "records/records.h"
#include "state/app_state.h"

namespace kestrune::commands::keys {

struct ApiKeyStatus {
  bool xai = false;
  bool xai_management = false;
  bool trellion = false;
  bool proxy = false;
  bool use_trellion = false;
  bool use_proxy = false;
  bool openai = false;
  bool anthropic = false;
  bool gemini = false;
  bool deepseek = false;
  bool alpaca = false;
  bool alpaca_secret = false;
  bool github = false;
  bool brave_search = false;
  bool joplin = false;
  bool cloudflare_token = false;
  bool cloudflare_account = false;
};

inline auto describe(records::For<ApiKeyStatus> r) {
  return r.record("ApiKeyStatus", r.required("xai", &ApiKeyStatus::xai),
                  r.required("xai_management", &ApiKeyStatus::xai_management),
                  r.required("trellion", &ApiKeyStatus::trellion), r.required("proxy", &ApiKeyStatus::proxy),
                  r.required("use_trellion", &ApiKeyStatus::use_trellion),
                  r.required("use_proxy", &ApiKeyStatus::use_proxy), r.required("openai", &ApiKeyStatus::openai),
                  r.required("anthropic", &ApiKeyStatus::anthropic), r.required("gemini", &ApiKeyStatus::gemini),
                  r.required("deepseek", &ApiKeyStatus::deepseek), r.required("alpaca", &ApiKeyStatus::alpaca),
                  r.required("alpaca_secret", &ApiKeyStatus::alpaca_secret),
                  r.required("github", &ApiKeyStatus::github),
                  r.required("brave_search", &ApiKeyStatus::brave_search),
                  r.required("joplin", &ApiKeyStatus::joplin),
                  r.required("cloudflare_token", &ApiKeyStatus::cloudflare_token),
                  r.required("cloudflare_account", &ApiKeyStatus::cloudflare_account));
}

// Reads one slot at a time; a change made meanwhile may land between two reads.
ApiKeyStatus get_api_key_status(const state::AppState& state);

}  // namespace kestrune::commands::keys
