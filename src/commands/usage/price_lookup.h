#pragma once
// Where the usage writer finds a model's prices. The price table itself belongs to the agent
// session code, which installs its lookup at start; until one is installed every model is
// priced at zero.

#include <string_view>

#include "commands/usage/usage_record.h"

namespace kestrune::commands::usage {

using PriceLookup = pricing::ModelPricing (*)(std::string_view model);

// Installs the lookup; a null lookup removes it.
void set_price_lookup(PriceLookup lookup);

// The rates of `model` from the installed lookup; zero rates without one.
pricing::ModelPricing pricing_for(std::string_view model);

// `record` priced with the rates of its model (UsageRecord::with_cost with pricing_for).
UsageRecord priced(const UsageRecord& record);

}  // namespace kestrune::commands::usage
