#pragma once
// The managed account's credit on the maker's service, in its ticks and in US dollars.

#include <cstdint>
#include <expected>
#include <string>

#include "records/records.h"
#include "state/app_state.h"

namespace kestrune::commands::billing {

struct CreditBalance {
  std::int64_t balance_ticks = 0;
  double balance_usd = 0;
};

inline auto describe(records::For<CreditBalance> r) {
  return r.record("CreditBalance", r.required("balanceTicks", &CreditBalance::balance_ticks),
                  r.required("balanceUsd", &CreditBalance::balance_usd));
}

// Only in managed mode: "Not connected to Trellion AI" otherwise, without a request. A failed
// read is "Balance check failed: " and the service client's error text.
std::expected<CreditBalance, std::string> get_credit_balance(const state::AppState& state);

}  // namespace kestrune::commands::billing
