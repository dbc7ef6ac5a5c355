#pragma once
// Every declared record and enum that the program reads or writes, found from the command table
// (each command's arguments and answer) and from the list of those that travel elsewhere (files,
// providers' replies, events, messages), with every declared type that they hold.

#include <string_view>
#include <vector>

#include "records/schema.h"

namespace kestrune::records::testing {

struct DeclaredType {
  std::string_view name;  // the declared name, as errors show it
  const TypeOps* ops = nullptr;
  const RecordDecl* record = nullptr;  // one of the two is set
  const EnumDecl* enumeration = nullptr;
};

// One entry per declaration, ordered by name (declarations that share a name in their order of
// discovery).
const std::vector<DeclaredType>& declared_types();

}  // namespace kestrune::records::testing
