/*
 * Fetches positions on a second thread while the calling thread fetches the account, then waits,
 * so the borrowed client outlives both requests.
 */
#include "commands/trading/portfolio_snapshot.h"

#include <future>

namespace kestrune::commands::trading {

PortfolioSnapshot portfolio_snapshot(const AlpacaClient& client) {
  auto positions = std::async(std::launch::async, [&client] { return get_positions(client); });
  auto account = get_account(client);
  return {std::move(account), positions.get()};
}

}  // namespace kestrune::commands::trading
