#pragma once
// The one price lookup of the program: eight dollar rates for a model identifier.

#include <string_view>

#include "commands/usage/usage_record.h"

namespace kestrune::commands::agent {

// The rates of `model`. A "Text" or "Structured" row of the built-in registry prices it (rows
// without both token prices get the default token rates); anything else is priced by fixed
// rules on the lower-cased identifier, ending in default rates. Never fails; safe from any
// thread.
usage::ModelPricing compute_model_cost(std::string_view model);

}  // namespace kestrune::commands::agent
