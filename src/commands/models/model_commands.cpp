#include "commands/models/model_commands.h"

#include "lib/command_args.h"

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

void handle_get_all_models(shell::Call call) {
  lib::answer(call, std::expected<std::vector<ModelInfo>, std::string>(get_all_models()));
}

void handle_get_models_for_category(shell::Call call) {
  lib::Args args(call);
  auto category = args.take<std::string>("category");
  if (!args) return;
  lib::answer(call, get_models_for_category(*category));
}

void handle_get_default_model(shell::Call call) {
  lib::Args args(call);
  auto provider = args.take<std::string>("provider");
  auto category = args.take<std::string>("category");
  if (!args) return;
  lib::answer(call, get_default_model(*provider, *category));
}

}  // namespace kestrune::commands::models
