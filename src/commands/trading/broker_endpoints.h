#pragma once
// The broker's three base addresses: settings with the broker's published defaults, so a
// deployment or a test can aim them elsewhere. Scheme and host, no trailing slash.

#include <string>

namespace kestrune::commands::trading {

struct BrokerEndpoints {
  std::string paper = "https://paper-api.alpaca.markets";
  std::string live = "https://api.alpaca.markets";
  std::string data = "https://data.alpaca.markets";
};

BrokerEndpoints broker_endpoints();
void set_broker_endpoints(BrokerEndpoints endpoints);

}  // namespace kestrune::commands::trading
