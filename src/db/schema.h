#pragma once
// The store's schema, written in if-not-exists forms and run on every open. Each step sends
// its statement groups one call at a time on a client already on its database; a failed
// required call ends the step with the client's error, a best-effort group's outcome is
// dropped, and statements the engine rejects inside an accepted call are not looked at.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "db/surreal/client.h"

namespace kestrune::db {

using SchemaResult = std::expected<void, std::string>;

struct SchemaGroup {
  std::string_view statements;
  bool required;
};

// Runs `groups` in order as described above.
SchemaResult run_schema_groups(surreal::Client& client, std::span<const SchemaGroup> groups);

// On the registry client (database "registry").
SchemaResult define_registry_schema(surreal::Client& client);
// On the memory client (database "memory"), in this order.
SchemaResult define_memory_schema(surreal::Client& client);
SchemaResult define_activity_schema(surreal::Client& client);
SchemaResult define_usage_schema(surreal::Client& client);
SchemaResult define_telemetry_schema(surreal::Client& client);
SchemaResult define_alert_schema(surreal::Client& client);
SchemaResult define_component_schema(surreal::Client& client);
// The six memory steps above, in one request where the engine takes it; logs as they do.
SchemaResult define_memory_database(surreal::Client& client);

// On the registry client switched to a project's database; a graph stored with its vectors in
// the function rows has them moved to code_embedding first. Logs only that move.
SchemaResult define_code_graph_schema(surreal::Client& client);
// The groups of a cloud copy of the graph (vectors inside the function rows, as its readers
// expect), for a caller that has to send them in requests of its own (a shared connection whose
// selection each request makes itself).
std::span<const SchemaGroup> code_graph_schema_groups();

}  // namespace kestrune::db
