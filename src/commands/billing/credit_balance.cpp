/*
 * Reads the account balance through the active service client, turning a missing client or a
 * failed read into error text.
 */
#include "commands/billing/credit_balance.h"

#include "state/accessors.h"
#include "trellion/sdk/account.h"

namespace kestrune::commands::billing {

std::expected<CreditBalance, std::string> get_credit_balance(const state::AppState& state) {
  auto client = state::active_trellion_client(state);
  // Returning here keeps the dereference below from touching an empty client.
  if (!client) return std::unexpected(std::string("Not connected to Trellion AI"));
  auto balance = ::trellion::sdk::account_balance(*client);
  if (!balance) return std::unexpected("Balance check failed: " + balance.error().text());
  return CreditBalance{balance->balance_ticks, balance->balance_usd};
}

}  // namespace kestrune::commands::billing
