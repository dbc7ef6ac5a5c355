// The activity log commands' handlers: each binds its arguments and states to its body.
#include "commands/activity_log/activity_export.h"
#include "commands/activity_log/activity_log_command_table.h"
#include "commands/activity_log/activity_queries.h"
#include "commands/activity_log/activity_stats.h"
#include "db/database.h"
#include "shell/bind.h"

namespace kestrune::commands::activity_log {
namespace {

// The filters object itself is required, though each key inside it may be left out.
struct QueryArgs {
  ActivityFilters filters;
  // Not checked here: activity_log_query raises 0 to 1 and lowers anything above 200 to 200.
  records::usize limit;
  // A page cursor, parsed by parse_page_cursor, not a plain date as in ClearArgs. Left out, the
  // query starts at the newest entry.
  std::optional<std::string> before;
};
inline auto describe(records::For<QueryArgs> r) {
  return r.record("ActivityLogQueryArgs", r.required("filters", &QueryArgs::filters),
                  r.required("limit", &QueryArgs::limit), r.defaulted("before", &QueryArgs::before));
}

struct EntryArgs {
  // Taken with or without the "activity:" prefix; lookup_for strips it.
  std::string id;
};
inline auto describe(records::For<EntryArgs> r) {
  return r.record("ActivityLogEntryArgs", r.required("id", &EntryArgs::id));
}

struct SinceArgs {
  std::optional<std::string> since;
};
inline auto describe(records::For<SinceArgs> r) {
  return r.record("ActivityLogStatsArgs", r.defaulted("since", &SinceArgs::since));
}

struct ClearArgs {
  // Leaving this out deletes the whole log, so a caller that means to keep recent entries must
  // send it.
  std::optional<std::string> before;
};
inline auto describe(records::For<ClearArgs> r) {
  return r.record("ActivityLogClearArgs", r.defaulted("before", &ClearArgs::before));
}

struct ExportArgs {
  ActivityFilters filters;
  // Exactly "csv" gives CSV. Other text, "CSV" included, gives JSON lines and no error.
  std::string format;
};
inline auto describe(records::For<ExportArgs> r) {
  return r.record("ActivityLogExportArgs", r.required("filters", &ExportArgs::filters),
                  r.required("format", &ExportArgs::format));
}

}  // namespace

// The lambda is a template argument, so it can't capture anything; what the body needs has to
// arrive through its parameters.
const shell::Command activity_log_query_command =
    shell::bind<[](const QueryArgs& args, db::DatabaseHandle& database) {
      return activity_log_query(database, args.filters, args.limit, args.before);
    }>;
const shell::Command activity_log_entry_command =
    shell::bind<[](const EntryArgs& args, db::DatabaseHandle& database) { return activity_log_entry(database, args.id); }>;
const shell::Command activity_log_stats_command =
    shell::bind<[](const SinceArgs& args, db::DatabaseHandle& database) {
      return activity_log_stats(database, args.since);
    }>;
// No argument record here, as the body needs nothing but the database.
const shell::Command activity_log_sources_command =
    shell::bind<[](db::DatabaseHandle& database) { return activity_log_sources(database); }>;
const shell::Command activity_log_clear_command =
    shell::bind<[](const ClearArgs& args, db::DatabaseHandle& database) {
      return activity_log_clear(database, args.before);
    }>;
const shell::Command activity_log_export_command =
    shell::bind<[](const ExportArgs& args, db::DatabaseHandle& database) {
      return activity_log_export(database, args.filters, args.format);
    }>;

}  // namespace kestrune::commands::activity_log
