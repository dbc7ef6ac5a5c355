#pragma once
// The fixed list of models a user may pick for arena agents and mission workers.

#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::worktree {

struct ModelOption {
  std::string id;
  std::string label;
};
inline auto describe(records::For<ModelOption> r) {
  return r.record("ModelOption", r.required("id", &ModelOption::id), r.required("label", &ModelOption::label));
}

// Twelve entries in a fixed order, built afresh on each call.
std::vector<ModelOption> mc_model_options();

}  // namespace kestrune::commands::worktree
