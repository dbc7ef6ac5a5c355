/*
 * Lists, saves, fetches and deletes rows of the `component` table through bound queries. Each
 * function holds the database lock from its first query to its return, and query errors go back to
 * the caller as text. Caller-supplied text travels as bound parameters and is never pasted into a
 * statement. Fetching takes a bare key, while deleting takes the whole record id and strips the
 * table name itself.
 */
#include "commands/component_library/component_library.h"

#include <string_view>

#include "base/utf8.h"
#include "base/unicode_case.h"
#include "db/query.h"

namespace kestrune::commands::component_library {
namespace {

// The colon belongs to the prefix, so an id such as "components:abc" does not pass for one of this
// table.
constexpr std::string_view kTablePrefix = "component:";

bool only_white_space(std::string_view text) { return base::trim_whitespace(text).empty(); }

}  // namespace

std::expected<std::vector<nlohmann::json>, std::string> list_components(db::DatabaseHandle& database,
                                                                        const std::optional<std::string>& search,
                                                                        const std::optional<std::string>& tag,
                                                                        std::optional<std::uint64_t> limit) {
  // The closing semicolon is in here, so this has to be the last piece of each statement. The
  // limit is the only caller value joined into the text, and it is a number: unset gives "LIMIT
  // 100;".
  const std::string tail = " ORDER BY created_at DESC LIMIT " + std::to_string(limit.value_or(kDefaultListLimit)) + ";";
  // Both statements of a search run under one holding of the lock.
  auto guard = database.lock();
  // A reference into what the guard holds, so it must not be used after the guard is gone.
  auto& client = *guard->memory;
  if (search && !only_white_space(*search)) {
    auto ranked = db::db_query_bound(client, "SELECT * FROM component WHERE name @0@ $q OR description @1@ $q" + tail,
                                     {{"q", *search}});
    // An error of the full-text query is dropped here, and the caller then sees only the outcome
    // of the substring query. For example, "Butt" is lowered to "butt", which the second query
    // finds inside "Primary Button".
    if (ranked && !ranked->empty()) return ranked;
    // The full-text match sees whole words only; a part of one is found here.
    return db::db_query_bound(client,
                              "SELECT * FROM component WHERE string::lowercase(name) CONTAINS $term OR "
                              "string::lowercase(description) CONTAINS $term" + tail,
                              {{"term", base::unicode_lower(*search)}});
  }
  if (tag) return db::db_query_bound(client, "SELECT * FROM component WHERE tags CONTAINS $tag" + tail, {{"tag", *tag}});
  return db::db_query_bound(client, "SELECT * FROM component" + tail, {});
}

std::expected<nlohmann::json, std::string> save_component(db::DatabaseHandle& database,
                                                          const SaveComponentRequest& request) {
  auto guard = database.lock();
  auto rows = db::db_query_bound(*guard->memory,
                                 "CREATE component SET name = $name, description = $description, code = $code, "
                                 "prompt = $prompt, variant_label = $variant_label, tags = $tags;",
                                 {{"name", request.name},
                                  {"description", request.description},
                                  {"code", request.code},
                                  {"prompt", request.prompt},
                                  {"variant_label", request.variant_label},
                                  {"tags", request.tags}});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::unexpected(std::string("No result from CREATE"));
  // The vector is local and about to go, so its first row is moved out instead of copied.
  return std::move(rows->front());
}

std::expected<nlohmann::json, std::string> get_component(db::DatabaseHandle& database, const std::string& key) {
  auto guard = database.lock();
  // The table is fixed in the statement and only the key comes from the caller.
  auto rows = db::db_query_bound(*guard->memory, "SELECT * FROM type::record('component', $id);", {{"id", key}});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::unexpected(std::string("Component not found"));
  return std::move(rows->front());
}

std::expected<void, std::string> delete_component(db::DatabaseHandle& database, const std::string& id) {
  // Only a record of this table: the id comes from the page and could name any other one.
  if (!id.starts_with(kTablePrefix) || id.size() == kTablePrefix.size()) {
    // The refused id is made valid UTF-8 before it joins the message. The refusal comes before the
    // lock is taken, so a bad id never waits for the database.
    return std::unexpected("Invalid component id: " + base::to_utf8_lossy(id));
  }
  auto guard = database.lock();
  // "component:abc" leaves the key "abc". The size check above keeps a bare "component:" from
  // reaching this with an empty key.
  auto rows = db::db_query_bound(*guard->memory, "DELETE type::record('component', $key);",
                                 {{"key", id.substr(kTablePrefix.size())}});
  if (!rows) return std::unexpected(rows.error());
  return {};
}

}  // namespace kestrune::commands::component_library
