/*
 * Sends schema groups to the engine one after the other and stops at the first required call that
 * fails.
 */
#include "db/schema.h"

namespace kestrune::db {

SchemaResult run_schema_groups(surreal::Client& client, std::span<const SchemaGroup> groups) {
  for (const SchemaGroup& group : groups) {
    auto answered = client.query(group.statements);
    if (!answered && group.required) return std::unexpected(answered.error().message);
  }
  return {};
}

}  // namespace kestrune::db
