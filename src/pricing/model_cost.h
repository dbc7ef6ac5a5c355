#pragma once
// The one price lookup of the program: eight dollar rates for a model identifier.

#include <string_view>

#include "pricing/model_pricing.h"

namespace kestrune::pricing {

// The rates of `model`. A "Text" or "Structured" row of the built-in registry prices it (rows
// without both token prices get the default token rates); anything else is priced by fixed
// rules on the lower-cased identifier, ending in default rates. Never fails; safe from any
// thread.
ModelPricing compute_model_cost(std::string_view model);

}  // namespace kestrune::pricing
