/*
 * Fetches the account balance with a retrying GET and drops the response metadata.
 */
#include "trellion/sdk/account.h"

namespace trellion::sdk {

std::expected<BalanceResponse, Error> account_balance(const TrellionClient& client) {
  return without_meta(get_with_retry<BalanceResponse>(client, "/tai/v1/account/balance"));
}

}  // namespace trellion::sdk
