#include "commands/surreal/console_support.h"

#include "db/memory.h"
#include "db/open.h"
#include "db/query.h"

namespace kestrune::commands::surreal {

std::expected<void, std::string> select_database(db::Database& database, const std::string& name) {
  auto used = database.registry->use(db::kDefaultNamespace, name);
  if (!used) return std::unexpected(used.error().message);
  return {};
}

std::uint64_t count_table(db::surreal::Client& client, std::string_view table) {
  return db::count_of(db::db_query_bound(client, "SELECT count() AS total FROM type::table($table) GROUP ALL;",
                                         {{"table", std::string(table)}}));
}

std::uint64_t non_negative_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto found = object.find(key);
  if (found == object.end()) return 0;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::uint64_t>();
  return 0;
}

}  // namespace kestrune::commands::surreal
