// The table browser and the guarded query console, on the database the user picked.
#include <glib.h>

#include <algorithm>
#include <memory>

#include "commands/surreal/console_support.h"
#include "commands/surreal/surreal_console.h"
#include "db/query.h"

namespace kestrune::commands::surreal {
namespace {

constexpr std::uint64_t kDefaultPage = 20;
constexpr std::uint64_t kLargestPage = 100;

std::string uppercase(std::string_view text) {
  std::unique_ptr<gchar, decltype(&g_free)> upper(g_utf8_strup(text.data(), static_cast<gssize>(text.size())),
                                                  &g_free);
  return upper ? std::string(upper.get()) : std::string(text);
}

}  // namespace

bool is_destructive_query(std::string_view query) {
  // The upper-casing stops at a NUL, so whatever follows one would go unread.
  if (query.find('\0') != std::string_view::npos) return true;
  const std::string upper = uppercase(query);
  for (std::string_view word : {"REMOVE", "DROP", "DEFINE", "DELETE"}) {
    if (upper.find(word) != std::string::npos) return true;
  }
  return false;
}

std::expected<TableInfo, std::string> surreal_table_info(db::DatabaseHandle& handle, const std::string& name,
                                                         const std::string& table) {
  auto guard = handle.lock();
  if (auto used = select_database(*guard, name); !used) return std::unexpected(used.error());
  TableInfo info{table, name, 0, {}};
  // The table name is a bound value: whatever it holds, it names that one table.
  auto rows = db::db_query_bound(*guard->registry, "INFO FOR TABLE $table;", {{"table", table}});
  if (rows) info.info = std::move(*rows);
  info.record_count = count_table(*guard->registry, table);
  return info;
}

std::expected<TablePage, std::string> surreal_browse_table(db::DatabaseHandle& handle, const std::string& name,
                                                           const std::string& table, std::optional<std::uint64_t> limit,
                                                           std::optional<std::uint64_t> start) {
  TablePage page;
  page.limit = std::min(limit.value_or(kDefaultPage), kLargestPage);
  page.start = start.value_or(0);
  auto guard = handle.lock();
  if (auto used = select_database(*guard, name); !used) return std::unexpected(used.error());
  page.total = count_table(*guard->registry, table);
  auto rows = db::db_query_bound(*guard->registry,
                                 "SELECT * FROM type::table($table) LIMIT " + std::to_string(page.limit) + " START " +
                                     std::to_string(page.start) + ";",
                                 {{"table", table}});
  if (!rows) return std::unexpected(rows.error());
  page.records = std::move(*rows);
  return page;
}

std::expected<Rows, std::string> surreal_query(db::DatabaseHandle& handle, const std::string& name,
                                               const std::string& query) {
  if (is_destructive_query(query)) return std::unexpected(std::string(kDestructiveRefusal));
  auto guard = handle.lock();
  if (auto used = select_database(*guard, name); !used) return std::unexpected(used.error());
  return db::db_query(*guard->registry, query);
}

}  // namespace kestrune::commands::surreal
