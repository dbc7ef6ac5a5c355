/*
 * Clears the activity log and copies filtered rows out to a file. Clearing counts the rows that
 * match, then deletes them with the same condition and answers the count taken beforehand.
 * Exporting checks the filter dates, turns the filters into a bound WHERE clause, reads the rows
 * into entries, renders them as CSV or JSON lines and hands the finished text to the file writer.
 * Errors come back as text with a prefix naming the step that failed.
 */
#include "commands/activity_log/activity_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/dates.h"
#include "base/logger.h"
#include "base/os_errors.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "commands/activity_log/activity_queries.h"
#include "commands/activity_log/activity_writer.h"
#include "commands/usage/iso_time.h"
#include "db/query.h"

namespace kestrune::commands::activity_log {
namespace {

// The whole content in one file, created owner-only or replacing the file of the same name.
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view content) {
  base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(base::os_error_numbered(errno));
  // A write may take fewer bytes than asked, so the accepted part is cut off the front and the
  // rest is tried again: of 10 bytes with 4 taken, 6 remain. Empty content skips the loop and
  // leaves an empty file.
  while (!content.empty()) {
    const ssize_t written = ::write(fd.get(), content.data(), content.size());
    if (written < 0) {
      // A signal interrupted the call before a byte was taken, so the same remainder is written
      // again.
      if (errno == EINTR) continue;
      return std::unexpected(base::os_error_numbered(errno));
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// A deletion refused inside an accepted answer is reported, never answered with a count.
std::expected<void, std::string> run_delete(db::surreal::Client& client, std::string_view statement,
                                            db::surreal::Object variables) {
  auto answer = client.query(statement, std::move(variables));
  if (!answer) return std::unexpected("Delete failed: " + answer.error().message);
  // The request as a whole can succeed while a statement inside it was refused, so each result is
  // looked at and the first refusal is returned.
  for (const auto& result : *answer) {
    if (!result.ok) return std::unexpected("Delete failed: " + result.error);
  }
  return {};
}

}  // namespace

std::string csv_escape(std::string_view value) {
  // A spreadsheet runs a cell that starts like a formula; the quote mark keeps it text.
  std::string text;
  // The mark is added before the quoting test below, so it ends up inside the quotes: the value
  // =a,b becomes '=a,b and then "'=a,b".
  if (!value.empty() && std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos) text = "'";
  text.append(value);
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    // A quote inside a quoted cell is written twice, so a"b leaves as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string activity_csv(const std::vector<ActivityEntry>& entries) {
  // The column names must stay in the order of the fields array below; nothing else ties a value
  // to its heading.
  std::string out = "ts,source,sourceId,sourceLabel,level,category,tool,summary,cost,model\n";
  for (const auto& e : entries) {
    std::string cost;
    if (e.cost) {
      // Four decimals: 0.01234 becomes 0.0123. An entry without a cost keeps the empty string, so
      // its cell is empty and can be told from 0.0000.
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.4f", *e.cost);
      cost = buffer;
    }
    // These are views, not copies, which is why cost is declared outside the if block: it has to
    // outlive the loop that reads them.
    const std::string_view fields[] = {e.ts,       e.source,  e.source_id,          e.source_label, e.level,
                                       e.category, e.tool ? std::string_view(*e.tool) : "", e.summary,
                                       cost,       e.model ? std::string_view(*e.model) : ""};
    for (std::size_t i = 0; i < std::size(fields); ++i) out += (i ? "," : "") + csv_escape(fields[i]);
    out += "\n";
  }
  return out;
}

std::string activity_json_lines(const std::vector<ActivityEntry>& entries) {
  std::string out;
  for (const auto& e : entries) out += records::to_text(e) + "\n";
  return out;
}

std::expected<std::uint64_t, std::string> activity_log_clear(db::DatabaseHandle& database,
                                                             const std::optional<std::string>& before) {
  // Checked whole before binding: the engine's cast keeps a valid prefix and drops the rest.
  if (before && !base::is_iso8601_datetime(*before)) return std::unexpected("Invalid date: " + *before);
  auto guard = database.lock();
  auto& client = *guard->memory;
  // The count comes first because the rows are gone after the DELETE, and run_delete reports
  // success without a number.
  if (!before) {
    auto counted = db::db_query(client, "SELECT count() AS total FROM activity GROUP ALL;");
    const std::uint64_t total = counted ? total_of(*counted) : 0;
    if (auto deleted = run_delete(client, "DELETE activity;", {}); !deleted) return std::unexpected(deleted.error());
    return total;
  }
  // The condition has to stay the same as in the DELETE below, or the answer would count other
  // rows than those removed. An entry stamped exactly at the bound stays.
  auto counted = db::db_query_bound(client, "SELECT count() AS total FROM activity WHERE ts < <datetime>$before_ts GROUP ALL;",
                                    {{"before_ts", *before}});
  const std::uint64_t total = counted ? total_of(*counted) : 0;
  if (auto deleted = run_delete(client, "DELETE activity WHERE ts < <datetime>$before_ts;", {{"before_ts", *before}});
      !deleted) {
    return std::unexpected(deleted.error());
  }
  return total;
}

std::expected<std::string, std::string> activity_log_export(db::DatabaseHandle& database,
                                                            const ActivityFilters& filters,
                                                            const std::string& format) {
  // Done before the lock is taken, so a bad date costs no database work. The caller sees both
  // prefixes, "Query failed: Invalid date: " and the text.
  if (auto dates = check_filter_dates(filters); !dates) return std::unexpected("Query failed: " + dates.error());
  auto guard = database.lock();
  const FilterClause clause = activity_filter_clause(filters);
  auto rows =
      db::db_query_bound(*guard->memory, "SELECT * FROM activity " + clause.text + " ORDER BY ts DESC;", clause.params);
  if (!rows) return std::unexpected("Query failed: " + rows.error());
  std::vector<ActivityEntry> entries;
  entries.reserve(rows->size());
  for (const auto& row : *rows) entries.push_back(activity_entry_from_row(row));

  const std::filesystem::path folder = activity_fallback_dir();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Not fatal here: if the folder is really unusable, opening the file below fails and that error
  // reaches the caller. A folder that already exists sets no error.
  if (ec) {
    base::logger_for("kestrune_lib::commands::activity_log")
        ->warn("Failed to create activity export dir: {}", ec.message());
  }
  std::string stamp = usage::now_iso8601();
  // Keeps colons out of the file name: 10:20:30 becomes 10-20-30. Two exports with the same stamp
  // and format share a name, and the later one replaces the earlier.
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  const bool csv = format == "csv";
  const std::filesystem::path path = folder / ("export-" + stamp + (csv ? ".csv" : ".jsonl"));
  auto written = write_file(path, csv ? activity_csv(entries) : activity_json_lines(entries));
  if (!written) return std::unexpected("Write export: " + written.error());
  return base::to_utf8_lossy(path.native());
}

}  // namespace kestrune::commands::activity_log
