#include "commands/activity_log/activity_create.h"

#include <cmath>

#include "db/value_json.h"

namespace kestrune::commands::activity_log {
namespace {

namespace s = db::surreal;

// The key is an array built from bound values: [source, source id, ts, unique key]. Nothing of
// the entry is ever spliced into the statement.
constexpr std::string_view kCreateParts[] = {
    "CREATE type::record('activity', [$source", ", $source_id", ", <datetime>$ts", ", $unique_key",
    "]) SET ts = <datetime>$ts", ", source = $source", ", source_id = $source_id",
    ", source_label = $source_label", ", level = $level", ", category = $category", ", summary = $summary"};

void append(std::string& statement, std::string_view part, const std::string& suffix) {
  statement += part;
  statement += suffix;
}

}  // namespace

std::string create_statement(const ActivityEntry& entry, const std::string& suffix) {
  std::string statement;
  statement.reserve(320);
  for (auto part : kCreateParts) append(statement, part, suffix);
  if (entry.tool) append(statement, ", tool = $tool", suffix);
  if (entry.details) append(statement, ", details = $details", suffix);
  if (entry.cost) append(statement, ", cost = $cost", suffix);
  if (entry.model) append(statement, ", model = $model", suffix);
  if (entry.meta) append(statement, ", meta = $meta", suffix);
  statement += ";";
  return statement;
}

void bind_create_variables(const ActivityEntry& entry, const std::string& unique_key, const std::string& suffix,
                           s::Object& vars) {
  auto bind = [&](const char* name, s::Value value) { vars.emplace(name + suffix, std::move(value)); };
  bind("ts", entry.ts);
  bind("source", entry.source);
  bind("source_id", entry.source_id);
  bind("source_label", entry.source_label);
  bind("level", entry.level);
  bind("category", entry.category);
  bind("summary", entry.summary);
  bind("unique_key", unique_key);
  if (entry.tool) bind("tool", *entry.tool);
  if (entry.details) bind("details", *entry.details);
  // The column refuses NULL: a cost that is not a number is stored as no cost.
  if (entry.cost) bind("cost", std::isfinite(*entry.cost) ? s::Value(*entry.cost) : s::Value(s::None{}));
  if (entry.model) bind("model", *entry.model);
  if (entry.meta) bind("meta", db::json_to_surreal_value(*entry.meta));
}

}  // namespace kestrune::commands::activity_log
