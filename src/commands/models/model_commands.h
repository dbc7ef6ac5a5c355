#pragma once
// The model catalogue commands: every row, the rows of one category, a provider's default.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/models/model_info.h"

namespace kestrune::commands::models {

std::vector<ModelInfo> get_all_models();
// "Unknown category: " and the name for a name outside the eleven queried ones.
std::expected<std::vector<ModelInfo>, std::string> get_models_for_category(std::string_view category);
// The id of the provider's default row in the category (provider compared byte for byte), or none.
std::expected<std::optional<std::string>, std::string> get_default_model(std::string_view provider,
                                                                         std::string_view category);

}  // namespace kestrune::commands::models
