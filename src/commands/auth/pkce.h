#pragma once
// The values one browser sign-in makes for itself: the PKCE pair of RFC 7636 (method S256), the
// OAuth state and Apple's nonce.

#include <string>

namespace kestrune::commands::auth {

struct PkcePair {
  std::string verifier;   // 32 random bytes, 43 characters
  std::string challenge;  // SHA-256 of the verifier's characters, 43 characters
};

PkcePair make_pkce_pair();
// 16 random bytes, 22 characters: used for the state and for Apple's nonce.
std::string make_state();
// The S256 challenge of a verifier.
std::string pkce_challenge(const std::string& verifier);

}  // namespace kestrune::commands::auth
