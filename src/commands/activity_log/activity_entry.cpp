/*
 * Builds journal entries from two directions: new ones, stamped with the current time and a random
 * key, and ones read back from stored rows. Reading is lenient, so a damaged row still gives an
 * entry.
 */
#include "commands/activity_log/activity_entry.h"

#include "commands/usage/iso_time.h"
#include "db/surreal/value.h"

namespace kestrune::commands::activity_log {
namespace {

std::string text_or(const nlohmann::json& row, const char* key, std::string fallback = {}) {
  auto found = row.find(key);
  return found != row.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// Keeps an absent field apart from an empty one: "" stays a present value, while a missing or
// non-text field is left out of the page's JSON.
std::optional<std::string> text_if(const nlohmann::json& row, const char* key) {
  auto found = row.find(key);
  if (found == row.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::string new_unique_key() { return db::surreal::Uuid::random_v4().text(); }

ActivityEntry activity_entry_info(const std::string& source, const std::string& source_id,
                                  const std::string& source_label, const std::string& category,
                                  const std::string& summary) {
  ActivityEntry entry;
  entry.ts = usage::now_iso8601();
  entry.unique_key = new_unique_key();
  // Uses the entry's own ts, not a second clock reading, so the id and the field agree;
  // parse_page_cursor refuses a cursor whose two stamps differ. The level stays at the struct's
  // default.
  entry.id = "activity:[" + source + "," + source_id + "," + entry.ts + "," + entry.unique_key + "]";
  entry.source = source;
  entry.source_id = source_id;
  entry.source_label = source_label;
  entry.category = category;
  entry.summary = summary;
  return entry;
}

ActivityEntry activity_entry_from_row(const nlohmann::json& row) {
  ActivityEntry entry;
  // Anything but an object yields the default entry: empty texts and level "info".
  if (!row.is_object()) return entry;
  entry.id = text_or(row, "id");
  entry.ts = text_or(row, "ts");
  entry.source = text_or(row, "source");
  entry.source_id = text_or(row, "source_id");
  entry.source_label = text_or(row, "source_label");
  entry.level = text_or(row, "level", "info");
  entry.category = text_or(row, "category");
  entry.tool = text_if(row, "tool");
  entry.summary = text_or(row, "summary");
  entry.details = text_if(row, "details");
  // Whole numbers count too, so a stored 2 becomes 2.0. The unique_key and route members aren't
  // filled from the row.
  if (auto cost = row.find("cost"); cost != row.end() && cost->is_number()) entry.cost = cost->get<double>();
  entry.model = text_if(row, "model");
  // A null is treated as absent, so the page's JSON leaves meta out; any other JSON type is kept
  // as it is.
  if (auto meta = row.find("meta"); meta != row.end() && !meta->is_null()) entry.meta = *meta;
  return entry;
}

}  // namespace kestrune::commands::activity_log
