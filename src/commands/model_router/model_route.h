#pragma once
// Route advice: which provider and model suit a prompt, given the keys the user has. Calls no model.

#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"
#include "state/app_state.h"

namespace kestrune::commands::model_router {

struct RouteDecision {
  std::string model;
  std::string provider;
  std::string reason;
  bool operator==(const RouteDecision&) const = default;
};
inline auto describe(records::For<RouteDecision> r) {
  return r.record("RouteDecision", r.required("model", &RouteDecision::model),
                  r.required("provider", &RouteDecision::provider), r.required("reason", &RouteDecision::reason));
}

struct RouteRequest {
  std::string prompt;
  std::optional<std::string> category;
  std::optional<std::string> model_override;
};
inline auto describe(records::For<RouteRequest> r) {
  return r.record("RouteRequest", r.required("prompt", &RouteRequest::prompt),
                  r.optional("category", &RouteRequest::category),
                  r.optional("modelOverride", &RouteRequest::model_override));
}

// True when the provider's key slot holds a key, an empty one included. "google" and "gemini"
// share the Gemini slot; unknown names have no slot.
bool provider_has_key(std::string_view provider, const state::AppState& state);

RouteDecision model_route(const RouteRequest& request, const state::AppState& state);

}  // namespace kestrune::commands::model_router
