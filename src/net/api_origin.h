#pragma once
// Provider addresses are configured with or without their API version ("https://api.x.ai/v1");
// request paths carry their own "/v1/...", so the two must meet exactly once.

#include <string>
#include <string_view>

namespace kestrune::net {

// `base` with trailing "/" and one trailing "/v1" removed.
std::string api_origin(std::string_view base);

}  // namespace kestrune::net
