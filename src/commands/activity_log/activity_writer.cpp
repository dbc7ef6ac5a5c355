#include "commands/activity_log/activity_writer.h"

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "base/logger.h"
#include "commands/activity_log/activity_create.h"
#include "commands/activity_log/activity_write_groups.h"
#include "db/database.h"
#include "db/surreal/client.h"

namespace kestrune::commands::activity_log {
namespace {

const auto& logger() {
  static const auto instance = base::logger_for("kestrune_lib::commands::activity_log");
  return instance;
}

std::string key_of(const ActivityEntry& entry) {
  return entry.unique_key.empty() ? new_unique_key() : entry.unique_key;
}

void log_failures(const std::expected<db::surreal::QueryResponse, db::surreal::Error>& answer) {
  if (!answer) {
    logger()->error("[activity] SurrealDB write failed: {}", answer.error().message);
    return;
  }
  for (const auto& statement : *answer) {
    if (!statement.ok) logger()->error("[activity] SurrealDB write failed: {}", statement.error);
  }
}

void store_one(db::DatabaseHandle& handle, const ActivityEntry& entry) {
  db::surreal::Object vars;
  bind_create_variables(entry, key_of(entry), {}, vars);
  auto guard = handle.lock();
  log_failures(guard->memory->query(create_statement(entry), std::move(vars)));
}

bool all_ok(const std::expected<db::surreal::QueryResponse, db::surreal::Error>& answer) {
  if (!answer) return false;
  for (const auto& statement : *answer) {
    if (!statement.ok) return false;
  }
  return true;
}

// Entries that waited together go in one transaction, so the store commits once for all of
// them. Should any of them be refused, the transaction stores none, and each is written on its
// own as it would have been alone: the others are kept and the refusal is logged for its entry.
void store_together(db::DatabaseHandle& handle, std::span<const ActivityEntry* const> entries) {
  if (entries.size() == 1) {
    store_one(handle, *entries.front());
    return;
  }
  std::string text = "BEGIN TRANSACTION;";
  db::surreal::Object vars;
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string suffix = "_" + std::to_string(i);
    keys.push_back(key_of(*entries[i]));
    text += create_statement(*entries[i], suffix);
    bind_create_variables(*entries[i], keys.back(), suffix, vars);
  }
  text += "COMMIT TRANSACTION;";
  bool stored;
  {
    auto guard = handle.lock();
    stored = all_ok(guard->memory->query(text, std::move(vars)));
  }
  if (stored) return;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ActivityEntry alone = *entries[i];
    alone.unique_key = keys[i];
    store_one(handle, alone);
  }
}

}  // namespace

void log_activity(shell::AppHandle& app, const ActivityEntry& entry) {
  if (auto handle = app.state<db::DatabaseHandle>()) {
    write_in_group(*handle, entry, store_together);
  } else {
    logger()->error("[activity] SurrealDB write failed: no database handle");
  }
  shell::emit(app, kActivityLogEvent, entry);
}

std::filesystem::path activity_fallback_dir() {
  const char* base = std::getenv("HOME");
  if (!base) base = std::getenv("TMPDIR");
  if (!base) base = "/tmp";
  return std::filesystem::path(base) / ".kestruneapp" / "activity";
}

}  // namespace kestrune::commands::activity_log
