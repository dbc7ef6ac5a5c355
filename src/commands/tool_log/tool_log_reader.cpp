/*
 * Streams the log file line by line into a callback; the query and the statistics are both built
 * on that one reader. The query collects the matching entries and cuts a page from them, newest
 * first, while the statistics keep only counters and the last few errors. The file is opened anew
 * for each call and nothing is cached. The two differ on a log that cannot be opened: the query
 * reports it, the statistics come back as zeros.
 */
#include "commands/tool_log/tool_log_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>

#include "base/logger.h"
#include "base/os_errors.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "commands/activity_log/lowercase.h"

namespace kestrune::commands::tool_log {
namespace {

// Drops a blank, non-UTF-8 or unparsable line without a word, so one damaged line does not cost
// the rest of the log. A trailing carriage return is removed first, so a line holding nothing else
// counts as blank.
void take_line(std::string_view line, const std::function<void(ToolLogEntry&&)>& each) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || !base::is_valid_utf8(line)) return;
  if (auto entry = records::from_text<ToolLogEntry>(line)) each(std::move(*entry));
}

// Only the haystack is lowered here; the needle must already be.
bool contains_lowered(const std::string& haystack, const std::string& lowered_needle) {
  if (lowered_needle.empty()) return true;
  return activity_log::lowercase(haystack).find(lowered_needle) != std::string::npos;
}

// The map yields names in ascending order and the stable sort keeps that order among equal counts:
// a=1, b=3, c=1 becomes [["b",3],["a",1],["c",1]]. Pairs in an array keep this order, which a JSON
// object sorted by key would lose.
nlohmann::json counted_pairs(const std::map<std::string, std::uint64_t>& counts) {
  std::vector<std::pair<std::string, std::uint64_t>> pairs(counts.begin(), counts.end());
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  nlohmann::json out = nlohmann::json::array();
  for (auto& [value, count] : pairs) out.push_back(nlohmann::json::array({value, count}));
  return out;
}

}  // namespace

std::expected<void, std::string> read_tool_log(const std::string& path,
                                               const std::function<void(ToolLogEntry&&)>& each) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(base::os_error_numbered(errno));
  // Holds the start of a line that the last read cut off. If one read ends in {"to and the next
  // begins with ol", the two are joined here before parsing.
  std::string pending;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      // A signal interrupted the read before it gave data, so it is tried again.
      if (errno == EINTR) continue;
      break;  // what was read so far stands
    }
    if (got == 0) break;
    std::string_view chunk(buffer, static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (std::size_t end; (end = chunk.find('\n', start)) != std::string_view::npos; start = end + 1) {
      // A line that lies whole within the buffer is parsed in place; only a line split between
      // reads is copied.
      if (pending.empty()) {
        take_line(chunk.substr(start, end - start), each);
      } else {
        pending.append(chunk.substr(start, end - start));
        take_line(pending, each);
        pending.clear();
      }
    }
    // Must be copied, because the next read overwrites the buffer that `chunk` points into.
    pending.append(chunk.substr(start));
  }
  // The last line counts even without a newline at its end. If it was only half written it does
  // not parse and take_line drops it.
  if (!pending.empty()) take_line(pending, each);
  return {};
}

// Lowers the search text once per query instead of once per entry. The other filters stay as they
// are, because they are compared exactly.
ToolLogFilters filters_for_search(ToolLogFilters filters) {
  if (filters.search) filters.search = activity_log::lowercase(*filters.search);
  return filters;
}

// The filters that are set must all match, and an absent one matches everything. The search text
// must have been through filters_for_search, since an upper-case letter left in it would find
// nothing in the lowered texts.
bool tool_log_filter_matches(const ToolLogFilters& filters, const ToolLogEntry& entry) {
  if (filters.tool && *filters.tool != entry.tool) return false;
  if (filters.source && *filters.source != entry.source) return false;
  if (filters.status && *filters.status != entry.status) return false;
  if (filters.provider && *filters.provider != entry.provider) return false;
  if (!filters.search) return true;
  // One hit in any of the three texts is enough; an absent error is searched as an empty text.
  return contains_lowered(entry.input_summary, *filters.search) ||
         contains_lowered(entry.output_summary, *filters.search) ||
         contains_lowered(entry.error.value_or(""), *filters.search);
}

std::expected<std::vector<ToolLogEntry>, std::string> query_tool_log(const std::string& data_dir,
                                                                     const std::optional<ToolLogFilters>& filters,
                                                                     std::uint64_t limit, std::uint64_t offset) {
  const std::optional<ToolLogFilters> lowered =
      filters ? std::optional(filters_for_search(*filters)) : std::nullopt;
  // Every match is held in memory, because the file runs oldest first and the page is counted from
  // the newest.
  std::vector<ToolLogEntry> kept;
  auto read = read_tool_log(tool_log_path(data_dir), [&](ToolLogEntry&& entry) {
    if (!lowered || tool_log_filter_matches(*lowered, entry)) kept.push_back(std::move(entry));
  });
  if (!read) return std::unexpected("No tool log yet: " + read.error());
  const std::size_t matched = kept.size();
  std::reverse(kept.begin(), kept.end());
  // With five matches, offset 1 and limit 2 give first 1 and count 2, the second and third newest.
  // Offset 9 is cut to 5, which leaves a count of 0 and an empty page. Limiting `first` before the
  // subtraction below keeps that from wrapping round.
  const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(offset, kept.size()));
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(limit, kept.size() - first));
  std::vector<ToolLogEntry> page(std::make_move_iterator(kept.begin() + static_cast<std::ptrdiff_t>(first)),
                                 std::make_move_iterator(kept.begin() + static_cast<std::ptrdiff_t>(first + count)));
  base::logger_for("kestrune_lib::commands::tool_log")
      ->info("[tool_log] query returned {}/{} entries", page.size(), matched);
  return page;
}

ToolLogStats tool_log_stats_of(const std::string& data_dir) {
  ToolLogStats stats;
  std::uint64_t duration_sum = 0;
  std::map<std::string, std::uint64_t> by_tool, by_provider, by_source;
  std::deque<ToolLogEntry> last_errors;  // oldest first, at most ten
  (void)read_tool_log(tool_log_path(data_dir), [&](ToolLogEntry&& entry) {
    ++stats.total;
    if (entry.status == "ok") ++stats.ok;
    duration_sum += entry.duration_ms;
    ++by_tool[entry.tool];
    ++by_provider[entry.provider];
    ++by_source[entry.source];
    if (entry.status == "error") {
      // Comes after the counters above because it moves the entry's strings away.
      last_errors.push_back(std::move(entry));
      if (last_errors.size() > 10) last_errors.pop_front();
    }
  });
  stats.errors = stats.total - stats.ok;
  // Whole milliseconds, rounded down: 25 ms over 3 entries gives 8. The test avoids dividing by
  // zero for an empty log.
  stats.avg_duration_ms = stats.total == 0 ? 0 : duration_sum / stats.total;
  stats.by_tool = counted_pairs(by_tool);
  stats.by_provider = counted_pairs(by_provider);
  stats.by_source = counted_pairs(by_source);
  // Walked backwards, so the newest error comes first.
  stats.recent_errors.assign(std::make_move_iterator(last_errors.rbegin()),
                             std::make_move_iterator(last_errors.rend()));
  return stats;
}

std::expected<std::string, std::string> clear_tool_log(const std::string& data_dir) {
  const std::string path = tool_log_path(data_dir);
  // Empties the file in place instead of deleting it, so a descriptor already open on it still
  // refers to the log. A log that does not exist counts as cleared.
  if (::truncate(path.c_str(), 0) != 0 && errno != ENOENT) {
    return std::unexpected("Failed to clear tool log: " + base::os_error_numbered(errno));
  }
  return std::string("Tool log cleared");
}

}  // namespace kestrune::commands::tool_log
