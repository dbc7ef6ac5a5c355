#pragma once
// Waiting for the browser's return to the loopback listener: Google's redirect (a GET with code
// and state) and Apple's form post (id_token and state). Each wait owns the listener and closes
// it when it ends.

#include <chrono>
#include <expected>
#include <string>

#include "commands/auth/loopback_listener.h"

namespace kestrune::commands::auth {

struct CallbackLimits {
  std::chrono::milliseconds wait = std::chrono::seconds(120);  // for the browser to come back
  std::chrono::milliseconds read = std::chrono::seconds(10);   // for one connection's request
  std::string icon_url;                                        // shown on the success page
};

// The authorization code of the first connection. Any other first connection is answered with
// the failure page and ends the wait with "No authorization code in callback", followed by the
// reason when one is known (the provider's error, or a state that does not match).
std::expected<std::string, std::string> wait_for_google_callback(LoopbackListener listener,
                                                                 const std::string& expected_state,
                                                                 const CallbackLimits& limits);

// The ID token of the first form post whose state matches and whose token carries `nonce`.
// GET requests (an icon, a probe) get "204 No Content" and the wait goes on; other requests
// are closed unanswered. A post that fails the checks ends the wait with
// "No id_token in Apple callback" and the reason.
std::expected<std::string, std::string> apple_auth_callback_page(LoopbackListener listener,
                                                                 const std::string& expected_state,
                                                                 const std::string& nonce,
                                                                 const CallbackLimits& limits);

// True when `id_token` is a three-part JSON Web Token whose payload has "nonce" equal to `nonce`.
bool id_token_carries_nonce(const std::string& id_token, const std::string& nonce);

}  // namespace kestrune::commands::auth
