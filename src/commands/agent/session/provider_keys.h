#pragma once
// One run's provider keys and addresses, gathered once before any model is called.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "commands/agent/session/sandbox_backend.h"
#include "net/api_origin.h"
#include "providers/agent_loop.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::agent::session {

struct KeyAndBase {
  std::string key;
  std::string base;
  bool operator==(const KeyAndBase&) const = default;
};

struct ProviderKeySet {
  std::string xai_key;
  std::string xai_base_url;  // the origin; requests add "/v1/..."
  std::string xai_management_key;
  bool use_trellion = false;
  std::optional<std::string> tai_key;
  std::string tai_base_url;
  std::optional<std::string> openai_key;
  std::optional<std::string> gemini_key;
  KeyAndBase anthropic;
  KeyAndBase openai;
  KeyAndBase google;
  KeyAndBase deepseek;
  KeyAndBase vertex;
  std::shared_ptr<SandboxBackend> sandbox;
  bool sandbox_running = false;
};

// The xAI key is required ("XAI_API_KEY not set — use Trellion mode or provide a direct xAI key");
// every other key may be missing.
std::expected<ProviderKeySet, std::string> gather_provider_keys(state::AppState& state);

// The keys the provider loops take, base URLs without a trailing "/".
providers::ProviderKeys loop_keys(const ProviderKeySet& keys);

using net::api_origin;

}  // namespace kestrune::commands::agent::session
