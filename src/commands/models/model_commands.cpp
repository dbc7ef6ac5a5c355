#include "commands/models/model_commands.h"

namespace kestrune::commands::models {
namespace {

std::expected<ModelCategory, std::string> checked_category(std::string_view name) {
  if (auto category = parse_model_category(name)) return *category;
  return std::unexpected("Unknown category: " + std::string(name));
}

}  // namespace

std::vector<ModelInfo> get_all_models() {
  std::vector<ModelInfo> models;
  models.reserve(builtin_models().size());
  for (const auto& row : builtin_models()) models.push_back(ModelInfo::from_builtin(row));
  return models;
}

std::expected<std::vector<ModelInfo>, std::string> get_models_for_category(std::string_view category) {
  auto wanted = checked_category(category);
  if (!wanted) return std::unexpected(wanted.error());
  std::vector<ModelInfo> models;
  for (const auto& row : builtin_models()) {
    if (row.category == *wanted) models.push_back(ModelInfo::from_builtin(row));
  }
  return models;
}

std::expected<std::optional<std::string>, std::string> get_default_model(std::string_view provider,
                                                                         std::string_view category) {
  auto wanted = checked_category(category);
  if (!wanted) return std::unexpected(wanted.error());
  for (const auto& row : builtin_models()) {
    if (row.provider == provider && row.category == *wanted && row.is_default) return std::string(row.id);
  }
  return std::optional<std::string>();
}

}  // namespace kestrune::commands::models
