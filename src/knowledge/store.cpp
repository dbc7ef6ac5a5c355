#include "knowledge/store.h"

#include <filesystem>
#include <system_error>

#include "knowledge/schema.h"

namespace kestrune::knowledge {
namespace {

// recursive_triggers makes the delete triggers fire for rows that INSERT OR REPLACE removes;
// without it a replaced fact or report would leave its old words in the full-text index.
constexpr std::string_view kOpenPragmas =
    "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA recursive_triggers=ON;";

bool read_memory_switch(sqlite::Connection& connection) {
  auto statement = connection.prepare("SELECT value FROM settings WHERE key = 'memory_enabled'");
  if (!statement) return true;
  auto row = statement->step();
  if (!row || !*row) return true;
  sqlite::RowReader reader(*statement);
  const std::string value = reader.text(0);
  return reader.error() ? true : value == "true";
}

}  // namespace

sqlite::Result<KnowledgeStore> KnowledgeStore::open(const std::string& path) {
  std::string kept_path = path;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code ignored;  // the open below reports a folder that could not be made
    std::filesystem::create_directories(parent, ignored);
  }

  auto connection = sqlite::Connection::open(path);
  if (!connection) return std::unexpected(connection.error());
  if (auto done = connection->execute_batch(kOpenPragmas); !done) return std::unexpected(done.error());
  if (auto done = migrate(*connection); !done) return std::unexpected(done.error());
  const bool memory_enabled = read_memory_switch(*connection);
  return KnowledgeStore(std::move(kept_path), std::move(*connection), memory_enabled);
}

sqlite::Result<void> KnowledgeStore::set_memory_enabled(bool enabled) {
  auto statement = conn_.prepare("INSERT OR REPLACE INTO settings (key, value) VALUES ('memory_enabled', ?1)");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind(1, std::string_view(enabled ? "true" : "false")); !bound) return bound;
  if (auto done = statement->run(); !done) return done;
  memory_enabled_ = enabled;
  return {};
}

}  // namespace kestrune::knowledge
