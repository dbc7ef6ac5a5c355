#include "providers/provider_error.h"

namespace kestrune::providers {

std::string ProviderError::display() const {
  switch (kind) {
    case Kind::Network: return "Network error: " + message;
    case Kind::RateLimit: return "Rate limit: " + message;
    case Kind::Parse: return "Parse error: " + message;
    case Kind::Auth: return "Auth error: " + message;
    case Kind::Cancelled: return "Cancelled: " + message;
    case Kind::Other: break;
  }
  return message;
}

}  // namespace kestrune::providers
