#include "commands/activity_log/activity_writer.h"

#include <cmath>
#include <cstdlib>

#include "base/logger.h"
#include "db/database.h"
#include "db/value_json.h"

namespace kestrune::commands::activity_log {
namespace {

namespace s = db::surreal;

const auto& logger() {
  static const auto instance = base::logger_for("kestrune_lib::commands::activity_log");
  return instance;
}

// The key is an array built from bound values: [source, source id, ts, unique key]. Nothing of
// the entry is ever spliced into the statement.
constexpr std::string_view kCreate =
    "CREATE type::record('activity', [$source, $source_id, <datetime>$ts, $unique_key]) SET ts = <datetime>$ts, "
    "source = $source, source_id = $source_id, source_label = $source_label, level = $level, "
    "category = $category, summary = $summary";

std::string create_statement(const ActivityEntry& entry) {
  std::string statement(kCreate);
  if (entry.tool) statement += ", tool = $tool";
  if (entry.details) statement += ", details = $details";
  if (entry.cost) statement += ", cost = $cost";
  if (entry.model) statement += ", model = $model";
  if (entry.meta) statement += ", meta = $meta";
  statement += ";";
  return statement;
}

s::Object create_variables(const ActivityEntry& entry, const std::string& unique_key) {
  s::Object vars{{"ts", entry.ts},
                 {"source", entry.source},
                 {"source_id", entry.source_id},
                 {"source_label", entry.source_label},
                 {"level", entry.level},
                 {"category", entry.category},
                 {"summary", entry.summary},
                 {"unique_key", unique_key}};
  if (entry.tool) vars.emplace("tool", *entry.tool);
  if (entry.details) vars.emplace("details", *entry.details);
  // The column refuses NULL: a cost that is not a number is stored as no cost.
  if (entry.cost) vars.emplace("cost", std::isfinite(*entry.cost) ? s::Value(*entry.cost) : s::Value(s::None{}));
  if (entry.model) vars.emplace("model", *entry.model);
  if (entry.meta) vars.emplace("meta", db::json_to_surreal_value(*entry.meta));
  return vars;
}

void store(db::DatabaseHandle& handle, const ActivityEntry& entry) {
  const std::string unique_key = entry.unique_key.empty() ? new_unique_key() : entry.unique_key;
  auto guard = handle.lock();
  auto answer = guard->memory->query(create_statement(entry), create_variables(entry, unique_key));
  if (!answer) {
    logger()->error("[activity] SurrealDB write failed: {}", answer.error().message);
    return;
  }
  for (const auto& statement : *answer) {
    if (!statement.ok) logger()->error("[activity] SurrealDB write failed: {}", statement.error);
  }
}

}  // namespace

void log_activity(shell::AppHandle& app, const ActivityEntry& entry) {
  if (auto handle = app.state<db::DatabaseHandle>()) {
    store(*handle, entry);
  } else {
    logger()->error("[activity] SurrealDB write failed: no database handle");
  }
  app.emit("activity-log-event", records::to_text(entry));
}

std::filesystem::path activity_fallback_dir() {
  const char* base = std::getenv("HOME");
  if (!base) base = std::getenv("TMPDIR");
  if (!base) base = "/tmp";
  return std::filesystem::path(base) / ".kestruneapp" / "activity";
}

}  // namespace kestrune::commands::activity_log
