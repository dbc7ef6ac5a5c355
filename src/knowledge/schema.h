#pragma once
// The knowledge database's schema batch and its one migration (version 1 -> 2).

#include <string_view>

#include "knowledge/sqlite.h"

namespace kestrune::knowledge {

inline constexpr unsigned kSchemaVersion = 2;

// Every statement is an if-not-exists form or INSERT OR IGNORE, so the batch runs on every open.
extern const std::string_view kSchemaBatch;

// Reads a stored schema version: an unsigned 32-bit decimal, one leading "+" allowed.
std::optional<unsigned> parse_schema_version(std::string_view text);

// Runs the schema batch, then adds deep_research_tasks.provider to databases older than version 2.
sqlite::Result<void> migrate(sqlite::Connection& connection);

}  // namespace kestrune::knowledge
