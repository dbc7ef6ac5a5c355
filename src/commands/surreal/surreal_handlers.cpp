// The database console's handlers: each binds its arguments and the database to its body.
#include "commands/surreal/surreal_command_table.h"
#include "commands/surreal/surreal_console.h"
#include "shell/bind.h"

namespace kestrune::commands::surreal {
namespace {

using Count = std::optional<records::usize>;

std::optional<std::uint64_t> count_of(const Count& value) {
  if (!value) return std::nullopt;
  return value->value;
}

struct InfoArgs {
  std::optional<std::string> database_name;
};
inline auto describe(records::For<InfoArgs> r) {
  return r.record("SurrealInfoArgs", r.optional("databaseName", &InfoArgs::database_name));
}

struct TableArgs {
  std::string database_name;
  std::string table;
};
inline auto describe(records::For<TableArgs> r) {
  return r.record("SurrealTableArgs", r.required("databaseName", &TableArgs::database_name),
                  r.required("table", &TableArgs::table));
}

struct BrowseArgs {
  std::string database_name;
  std::string table;
  Count limit;
  Count start;
};
inline auto describe(records::For<BrowseArgs> r) {
  return r.record("SurrealBrowseTableArgs", r.required("databaseName", &BrowseArgs::database_name),
                  r.required("table", &BrowseArgs::table), r.optional("limit", &BrowseArgs::limit),
                  r.optional("start", &BrowseArgs::start));
}

struct QueryArgs {
  std::string database_name;
  std::string query;
};
inline auto describe(records::For<QueryArgs> r) {
  return r.record("SurrealQueryArgs", r.required("databaseName", &QueryArgs::database_name),
                  r.required("query", &QueryArgs::query));
}

struct AlertsArgs {
  std::optional<bool> acknowledged;
};
inline auto describe(records::For<AlertsArgs> r) {
  return r.record("SurrealGetAlertsArgs", r.optional("acknowledged", &AlertsArgs::acknowledged));
}

struct AlertIdArgs {
  std::string alert_id;
};
inline auto describe(records::For<AlertIdArgs> r) {
  return r.record("SurrealAlertIdArgs", r.required("alertId", &AlertIdArgs::alert_id));
}

struct ToolPerfArgs {
  std::optional<std::uint32_t> hours;
};
inline auto describe(records::For<ToolPerfArgs> r) {
  return r.record("SurrealToolPerfArgs", r.optional("hours", &ToolPerfArgs::hours));
}

struct MemorySearchArgs {
  std::string query;
  std::optional<std::string> category;
  std::optional<std::string> scope;
  Count limit;
};
inline auto describe(records::For<MemorySearchArgs> r) {
  return r.record("SurrealMemorySearchArgs", r.required("query", &MemorySearchArgs::query),
                  r.optional("category", &MemorySearchArgs::category), r.optional("scope", &MemorySearchArgs::scope),
                  r.optional("limit", &MemorySearchArgs::limit));
}

struct FactIdArgs {
  std::string fact_id;
};
inline auto describe(records::For<FactIdArgs> r) {
  return r.record("SurrealFactIdArgs", r.required("factId", &FactIdArgs::fact_id));
}

}  // namespace

const shell::Command surreal_overview_command =
    shell::bind<[](db::DatabaseHandle& database) { return surreal_overview(database); }>;
const shell::Command surreal_info_command = shell::bind<[](const InfoArgs& args, db::DatabaseHandle& database) {
  return surreal_info(database, args.database_name);
}>;
const shell::Command surreal_table_info_command =
    shell::bind<[](const TableArgs& args, db::DatabaseHandle& database) {
      return surreal_table_info(database, args.database_name, args.table);
    }>;
const shell::Command surreal_browse_table_command =
    shell::bind<[](const BrowseArgs& args, db::DatabaseHandle& database) {
      return surreal_browse_table(database, args.database_name, args.table, count_of(args.limit),
                                  count_of(args.start));
    }>;
const shell::Command surreal_query_command = shell::bind<[](const QueryArgs& args, db::DatabaseHandle& database) {
  return surreal_query(database, args.database_name, args.query);
}>;
const shell::Command surreal_get_alerts_command =
    shell::bind<[](const AlertsArgs& args, db::DatabaseHandle& database) {
      return surreal_get_alerts(database, args.acknowledged);
    }>;
const shell::Command surreal_acknowledge_alert_command =
    shell::bind<[](const AlertIdArgs& args, db::DatabaseHandle& database) {
      return surreal_acknowledge_alert(database, args.alert_id);
    }>;
const shell::Command surreal_clear_alerts_command =
    shell::bind<[](db::DatabaseHandle& database) { return surreal_clear_alerts(database); }>;
const shell::Command surreal_tool_perf_command =
    shell::bind<[](const ToolPerfArgs& args, db::DatabaseHandle& database) {
      return surreal_tool_perf(database, args.hours);
    }>;
const shell::Command surreal_memory_stats_command =
    shell::bind<[](db::DatabaseHandle& database) { return surreal_memory_stats(database); }>;
const shell::Command surreal_memory_search_command =
    shell::bind<[](const MemorySearchArgs& args, db::DatabaseHandle& database) {
      return surreal_memory_search(database, args.query, args.category, args.scope, count_of(args.limit));
    }>;
const shell::Command surreal_memory_fact_detail_command =
    shell::bind<[](const FactIdArgs& args, db::DatabaseHandle& database) {
      return surreal_memory_fact_detail(database, args.fact_id);
    }>;

}  // namespace kestrune::commands::surreal
