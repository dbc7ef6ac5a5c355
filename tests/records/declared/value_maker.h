#pragma once
// JSON for any declared type, made from its declaration alone: in the object form or the array
// form, every field given or only those a reader needs, with values near each type's limits,
// strings that need escapes, and each variant of an enum in turn. A new record needs no code here.

#include <cstddef>

#include <nlohmann/json.hpp>

#include "records/schema.h"

namespace kestrune::records::testing {

enum class RecordForm {
  object,
  array,
  object_fewest,  // the keys a reader may go without are left out
  array_fewest,   // the trailing elements a reader may go without are left out
};

// `round` varies the values: which variant an enum takes, whether an optional is null, how long
// a list is. The same round gives the same values in both forms.
nlohmann::ordered_json make_value(const TypeOps& ops, RecordForm form, std::size_t round);

// How many rounds reach every variant of the type's own declaration (at least three).
std::size_t rounds_for(const TypeOps& ops);

}  // namespace kestrune::records::testing
