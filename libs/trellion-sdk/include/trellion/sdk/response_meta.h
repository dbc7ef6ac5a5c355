#pragma once
// Request id, cost and serving model, as every reply of the service reports them in its headers.

#include <cstdint>
#include <string>

#include "trellion/sdk/transport.h"

namespace trellion::sdk {

struct ResponseMeta {
  std::string request_id{};    // X-TAI-Request-Id
  std::int64_t cost_ticks = 0;  // X-TAI-Cost-Ticks
  std::string model{};         // X-TAI-Model

  // Never fails: an absent or malformed header gives "" or 0.
  static ResponseMeta from_headers(const HeaderFields& headers);
};

}  // namespace trellion::sdk
