#pragma once
// The built-in catalogue of the models the application offers, one row per model and category.

#include <span>
#include <string_view>

#include "commands/models/model_category.h"

namespace kestrune::commands::models {

struct BuiltinModel {
  std::string_view id;
  std::string_view provider;  // "Anthropic", "DeepSeek", "Google", "Google GenAI", "Google Vertex", "OpenAI", "xAI"
  std::string_view env_var;   // the variable the provider needs: its key, or the Vertex project
  ModelCategory category;
  bool is_default;  // the provider's default model within the category
};

// The 58 rows, grouped by category in category order; fixed for the life of the process.
std::span<const BuiltinModel> builtin_models();

}  // namespace kestrune::commands::models
