#pragma once
// One selectable worker model as mission control lists it for the page.

#include <string>

#include "records/records.h"

namespace kestrune::commands::missions {

struct ModelOption {
  std::string id;
  std::string label;  // the name shown to the user
};

inline auto describe(records::For<ModelOption> r) {
  return r.record("ModelOption", r.required("id", &ModelOption::id), r.required("label", &ModelOption::label));
}

}  // namespace kestrune::commands::missions
