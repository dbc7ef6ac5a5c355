#pragma once
// One catalogue row as the user interface receives it.

#include <string>

#include "commands/models/builtin_models.h"
#include "records/records.h"

namespace kestrune::commands::models {

struct ModelInfo {
  std::string id;
  std::string provider;
  std::string category;  // the category's name
  bool is_default = false;
  std::string env_var;

  static ModelInfo from_builtin(const BuiltinModel& row);
};
inline auto describe(records::For<ModelInfo> r) {
  return r.record("ModelInfo", r.required("id", &ModelInfo::id), r.required("provider", &ModelInfo::provider),
                  r.required("category", &ModelInfo::category), r.required("isDefault", &ModelInfo::is_default),
                  r.required("envVar", &ModelInfo::env_var));
}

inline ModelInfo ModelInfo::from_builtin(const BuiltinModel& row) {
  return ModelInfo{std::string(row.id), std::string(row.provider), std::string(category_name(row.category)),
                   row.is_default, std::string(row.env_var)};
}

}  // namespace kestrune::commands::models
