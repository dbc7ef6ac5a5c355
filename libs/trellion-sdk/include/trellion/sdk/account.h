#pragma once
// The balance of the account behind the service key. Ticks are the service's integer unit;
// nothing is converted between ticks and money here.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "trellion/sdk/call.h"

namespace trellion::sdk {

struct BalanceResponse {
  std::optional<std::string> user_id{};
  std::int64_t balance_ticks = 0;
  double balance_usd = 0.0;
  std::int64_t ticks_per_usd = 0;
};
inline auto describe(records::For<BalanceResponse> r) {
  return r.record("BalanceResponse", r.optional("user_id", &BalanceResponse::user_id),
                  r.required("balance_ticks", &BalanceResponse::balance_ticks),
                  r.required("balance_usd", &BalanceResponse::balance_usd),
                  r.defaulted("ticks_per_usd", &BalanceResponse::ticks_per_usd));
}

// GET /tai/v1/account/balance, retrying; the reply alone.
std::expected<BalanceResponse, Error> account_balance(const TrellionClient& client);

}  // namespace trellion::sdk
