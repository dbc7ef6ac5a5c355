#include "commands/auth/pkce.h"

#include <array>

#include "commands/auth/base64url.h"
#include "commands/auth/digest.h"
#include "commands/auth/random_source.h"

namespace kestrune::commands::auth {

std::string pkce_challenge(const std::string& verifier) { return base64url_encode(sha256(verifier)); }

PkcePair make_pkce_pair() {
  std::array<std::uint8_t, 32> bytes{};
  random_bytes(bytes, bytes.size());
  PkcePair pair;
  pair.verifier = base64url_encode(bytes);
  pair.challenge = pkce_challenge(pair.verifier);
  return pair;
}

std::string make_state() {
  std::array<std::uint8_t, 16> bytes{};
  random_bytes(bytes, bytes.size());
  return base64url_encode(bytes);
}

}  // namespace kestrune::commands::auth
