#pragma once
// The account and the positions fetched side by side for one summary; both requests finish
// whatever becomes of the other.

#include <utility>
#include <vector>

#include "commands/trading/alpaca_client.h"

namespace kestrune::commands::trading {

using PortfolioSnapshot = std::pair<Result<AccountInfo>, Result<std::vector<PositionInfo>>>;

PortfolioSnapshot portfolio_snapshot(const AlpacaClient& client);

}  // namespace kestrune::commands::trading
