#include "commands/usage/price_lookup.h"

#include <atomic>

namespace kestrune::commands::usage {
namespace {
std::atomic<PriceLookup> installed{nullptr};
}

void set_price_lookup(PriceLookup lookup) { installed.store(lookup); }

pricing::ModelPricing pricing_for(std::string_view model) {
  PriceLookup lookup = installed.load();
  return lookup ? lookup(model) : pricing::ModelPricing{};
}

UsageRecord priced(const UsageRecord& record) { return record.with_cost(pricing_for(record.model)); }

}  // namespace kestrune::commands::usage
