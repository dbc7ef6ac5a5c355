// activity_log_query over 100,000 entries with three filters and a search, with the three
// filters alone, with one source and with no filter, beside the count and page statements over the whole table
// with the same bound values sent from Node.js through the npm SDK to the same engine
// (sdk_activity_baseline.mjs). Both stores are filled with the same rows, or are copies of one
// filled file store; the rounds of the two alternate, each round checks that both found the same
// count and the same page, and each side's median, minimum and maximum per query are printed with
// the ratio of the medians, and the CPU time our process spent per query, which tells our share
// from the engine host's.
//
//   activity_query_bench [entries=100000 | data folder] [rounds=10] [queries per round=10] [case]
//   activity_query_bench make:<data folder> [entries=1000000]
//
// A data folder is one the application opens (its kestrune_memory.db holding the rows); the
// benchmark works on two copies of it and leaves it as it was. "raw:<folder>" opens the copies
// without the schema steps, for a store filled in bulk that lacks the full-text index (whose
// build would take the open half an hour): the search case is then left out. A fourth argument
// runs only the cases it names, separated by commas (e.g. "three filters,one source").
//
// "make:<folder>" makes such a raw data folder: the activity table as the schema step defines
// it, less the full-text index, holding the benchmark's rows (those an in-memory run fills),
// written in batches of 500. The file store of the million-row figures (about 600 MB, filled in
// about 17 minutes on a busy machine):
//
//   build/release/bench/logs/activity_query_bench make:/tmp/activity-1m 1000000
//   build/release/bench/logs/activity_query_bench raw:/tmp/activity-1m 3 2

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/activity_log/activity_cursor.h"
#include "commands/activity_log/activity_filters.h"
#include "commands/activity_log/activity_queries.h"
#include "db/open.h"
#include "db/query.h"
#include "db/schema.h"
#include "db/surreal/client.h"

extern char** environ;

namespace {

using namespace kestrune;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The same statement sdk_activity_baseline.mjs fills its store with.
constexpr const char* kFill = R"sql(FOR $r IN $rows {
  CREATE type::record('activity', [$r.source, $r.source_id, <datetime>$r.ts, $r.unique_key]) SET ts = <datetime>$r.ts,
    source = $r.source, source_id = $r.source_id, source_label = $r.source_label, level = $r.level,
    category = $r.category, summary = $r.summary, tool = $r.tool ?? NONE, cost = $r.cost ?? NONE;
};)sql";

// The schema's hourly counts per source and level (a store made before them lacks them).
constexpr const char* kLevelHours =
    "DEFINE TABLE IF NOT EXISTS activity_level_hourly AS SELECT source, level, time::format(ts, '%Y-%m-%d %H:00') AS "
    "hour, count() AS count FROM activity GROUP BY source, level, hour;";

// Rows [first, first + count) of the benchmark's series: a second apart from 2025-01-01, five sources,
// one row in fifty an error and one in seven a warning, three in four with a cost.
json make_rows(std::size_t first, std::size_t count) {
  static const char* kSources[] = {"agent", "chat", "research", "mission", "ocr"};
  static const char* kCategories[] = {"message", "tool_call", "task_complete", "tool_error", "session_start",
                                      "api_error"};
  static const char* kTools[] = {"fetch_page", "run_shell", "brave_search", "generate_image"};
  static const char* kWords[] = {"request", "timeout", "completed", "started", "failed", "upload", "image",
                                 "query",   "agent",   "shell",     "page",    "model",  "answer"};
  json rows = json::array();
  for (std::size_t i = first; i < first + count; ++i) {
    const std::time_t when = 1735689600 + static_cast<std::time_t>(i);  // 2025-01-01 onwards, a second apart
    char ts[32];
    std::strftime(ts, sizeof ts, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&when));
    json row = {{"source", kSources[i % 5]},
                {"source_id", "s" + std::to_string(i % 200)},
                {"source_label", std::string(kSources[i % 5]) + " label"},
                {"level", i % 50 == 0 ? "error" : i % 7 == 0 ? "warn" : "info"},
                {"category", kCategories[i % 6]},
                {"summary", std::string(kWords[i % 13]) + " " + kWords[(i * 7) % 13] + " call " + std::to_string(i)},
                {"ts", ts},
                {"unique_key", "k" + std::to_string(i)}};
    if (i % 3 == 0) row["tool"] = kTools[i % 4];
    if (i % 4 != 0) row["cost"] = 0.001 * static_cast<double>(i % 97);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The SDK side as a child whose standard input and output are ours to talk through.
class Baseline {
 public:
  Baseline() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string script = std::string(KESTRUNE_BENCH_DIR) + "/sdk_activity_baseline.mjs";
    std::string host = KESTRUNE_ENGINE_HOST_DIR;
    char* argv[] = {const_cast<char*>("node"), script.data(), host.data(), nullptr};
    if (posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ) != 0) throw std::runtime_error("spawn node");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }
  ~Baseline() {
    std::fputs("quit\n", to_);
    std::fclose(to_);
    std::fclose(from_);
    ::waitpid(pid_, nullptr, 0);
  }
  json ask(const std::string& line) {
    std::fputs((line + "\n").c_str(), to_);
    std::fflush(to_);
    std::string answer;
    char buffer[65536];
    while (std::fgets(buffer, sizeof buffer, from_)) {
      answer += buffer;
      if (answer.ends_with("\n")) break;
    }
    return json::parse(answer);
  }

 private:
  pid_t pid_ = 0;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

struct Spread {
  double median, min, max;
};
// CPU time of this whole process (our client, its I/O thread and the decoding), in ms: what a
// query costs on our side, apart from the engine host's.
double process_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

Spread spread_of(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front(), times.back()};
}

}  // namespace

struct Case {
  const char* name;
  commands::activity_log::ActivityFilters filters;
};

// Fills `client` with rows [0, count) in batches of 500; false (and a message) on a failure.
bool fill(db::surreal::Client& client, std::size_t count) {
  for (std::size_t start = 0; start < count; start += 500) {
    auto filled = db::db_query_bound(client, kFill, {{"rows", make_rows(start, std::min<std::size_t>(500, count - start))}});
    if (!filled) {
      std::cerr << "fill: " << filled.error() << "\n";
      return false;
    }
  }
  return true;
}

// The activity table as the schema step defines it, without the full-text index, which the engine
// would otherwise update on every row: filled that way a million rows take hours.
int make_store(const std::filesystem::path& folder, std::size_t count) {
  std::filesystem::create_directories(folder);
  auto memory = db::surreal::Client::connect("rocksdb:" + (folder / db::kMemoryFile).string());
  if (!memory || !(*memory)->use(db::kDefaultNamespace, "memory")) {
    std::cerr << "open failed\n";
    return 1;
  }
  if (auto defined = db::define_activity_schema(**memory); !defined) {
    std::cerr << defined.error() << "\n";
    return 1;
  }
  if (!db::db_query(**memory, "REMOVE INDEX fts_activity_summary ON activity;")) return 1;
  const auto started = Clock::now();
  if (!fill(**memory, count)) return 1;
  std::cerr << count << " entries written to " << (folder / db::kMemoryFile).string() << " in "
            << std::chrono::duration<double>(Clock::now() - started).count() << " s\n";
  return 0;
}

int main(int argc, char** argv) {
  std::string source = argc > 1 ? argv[1] : "100000";
  if (source.starts_with("make:")) return make_store(source.substr(5), argc > 2 ? std::stoul(argv[2]) : 1000000);
  const bool raw = source.starts_with("raw:");
  if (raw) source = source.substr(4);
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 10;
  const int per_round = argc > 3 ? std::stoi(argv[3]) : 10;
  const bool from_folder = std::filesystem::is_directory(source);
  const auto work = std::filesystem::temp_directory_path() / ("activity_query_bench_" + std::to_string(::getpid()));

  std::optional<db::Database> database;
  auto sdk_process = std::make_unique<Baseline>();
  Baseline& sdk = *sdk_process;
  std::string entries = source;
  if (from_folder) {
    const auto memory_store = std::filesystem::path(source) / db::kMemoryFile;
    std::filesystem::create_directories(work / "ours");
    std::filesystem::copy(memory_store, work / "ours" / db::kMemoryFile, std::filesystem::copy_options::recursive);
    std::filesystem::copy(memory_store, work / "sdk", std::filesystem::copy_options::recursive);
    if (raw) {
      auto memory = db::surreal::Client::connect("rocksdb:" + (work / "ours" / db::kMemoryFile).string());
      auto registry = db::surreal::Client::connect("mem://");
      if (!memory || !registry || !(*memory)->use(db::kDefaultNamespace, "memory") ||
          !(*registry)->use(db::kDefaultNamespace, "registry")) {
        std::cerr << "raw open failed\n";
        return 1;
      }
      // The hourly counts per source and level, as the application's open builds them over a store
      // made before them; timed, since that open waits for it.
      const auto counted = Clock::now();
      if (!db::db_query(**memory, kLevelHours)) {
        std::cerr << "hourly counts not built\n";
        return 1;
      }
      std::cerr << "hourly counts per source and level built in "
                << std::chrono::duration<double>(Clock::now() - counted).count() << " s\n";
      database.emplace("raw", *registry, *memory);
    } else {
      auto opened = db::db_open_embedded(work / "ours");
      if (!opened) {
        std::cerr << opened.error() << "\n";
        return 1;
      }
      database.emplace(std::move(*opened));
    }
    sdk.ask("open rocksdb:" + (work / "sdk").string());
  } else {
    const std::size_t count = std::stoul(source);
    const std::string rows_path = "/tmp/activity_query_bench_rows.json";
    std::ofstream(rows_path) << make_rows(0, count).dump();
    auto opened = db::db_connect_memory();
    if (!opened) {
      std::cerr << opened.error() << "\n";
      return 1;
    }
    database.emplace(std::move(*opened));
    const auto fill_started = Clock::now();
    if (!fill(*database->memory, count)) return 1;
    std::cerr << "ours filled in " << std::chrono::duration<double>(Clock::now() - fill_started).count() << " s\n";
    const auto sdk_fill_started = Clock::now();
    sdk.ask("fill " + rows_path);
    std::cerr << "sdk filled in " << std::chrono::duration<double>(Clock::now() - sdk_fill_started).count() << " s\n";
    std::remove(rows_path.c_str());
  }
  auto handle_owner = std::make_unique<db::DatabaseHandle>(std::move(*database));
  db::DatabaseHandle& handle = *handle_owner;
  {
    auto guard = handle.lock();
    auto counted = db::db_query(*guard->memory, "SELECT count() AS total FROM activity GROUP ALL;");
    if (counted && !counted->empty()) entries = (*counted)[0]["total"].dump();
  }

  std::vector<Case> cases(5);
  cases[0].name = "three filters and a search";
  cases[0].filters.sources = {"agent", "chat"};
  cases[0].filters.levels = {"warn", "error"};
  cases[0].filters.min_cost = 0.01;
  cases[0].filters.search = "timeout";
  cases[1].name = "three filters";
  cases[1].filters = cases[0].filters;
  cases[1].filters.search.reset();
  cases[2].name = "one source";
  cases[2].filters.sources = {"chat"};
  cases[3].name = "no filter";
  cases[4].name = "two sources and two levels";
  cases[4].filters.sources = cases[1].filters.sources;
  cases[4].filters.levels = cases[1].filters.levels;

  if (raw) cases.erase(cases.begin());
  if (argc > 4) {
    const std::string only = std::string(",") + argv[4] + ",";
    std::erase_if(cases, [&](const Case& c) { return only.find(std::string(",") + c.name + ",") == std::string::npos; });
  }
  for (const Case& bench : cases) {
    const auto clause = commands::activity_log::activity_filter_clause(bench.filters);
    json params = json::object();
    for (const auto& [name, value] : clause.params) params[name] = value;
    const std::string query_path = "/tmp/activity_query_bench_query.json";
    std::ofstream(query_path) << json{{"count", "SELECT count() AS total FROM activity " + clause.text + " GROUP ALL;"},
                                      {"page", "SELECT * FROM activity " + clause.text +
                                                   " ORDER BY ts DESC, id DESC LIMIT 51;"},
                                      {"params", params}}
                                     .dump();

    std::vector<double> ours, theirs, our_cpu;
    std::uint64_t our_total = 0;
    for (int round = -1; round < rounds; ++round) {  // round -1 warms both up
      std::vector<std::string> our_keys;
      for (int i = 0; i < per_round; ++i) {
        const auto started = Clock::now();
        const double cpu_started = process_cpu_ms();
        auto page = commands::activity_log::activity_log_query(handle, bench.filters, 50, std::nullopt);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        const double cpu_ms = process_cpu_ms() - cpu_started;
        if (!page) {
          std::cerr << page.error() << "\n";
          return 1;
        }
        our_total = page->total_estimate;
        our_keys.clear();
        for (const auto& entry : page->entries) {
          const auto parts = commands::activity_log::activity_key_parts(entry.id.substr(entry.id.find(':') + 1));
          our_keys.push_back(parts.size() == 4 ? parts[3] : entry.id);
        }
        if (round >= 0) {
          ours.push_back(ms);
          our_cpu.push_back(cpu_ms);
        }
      }
      const json answer = sdk.ask("round " + std::to_string(per_round) + " " + query_path);
      std::vector<std::string> their_keys;
      for (const auto& key : answer["ids"]) their_keys.push_back(key.get<std::string>());
      if (their_keys.size() > 50) their_keys.resize(50);
      if (answer["total"].get<std::uint64_t>() != our_total || their_keys != our_keys) {
        std::cerr << bench.name << ", round " << round << ": ours counted " << our_total << " and showed "
                  << our_keys.size() << ", the SDK " << answer["total"] << " and " << their_keys.size()
                  << ", or the pages differ\n";
        return 1;
      }
      if (round >= 0)
        for (double ms : answer["times"]) theirs.push_back(ms);
    }
    const Spread a = spread_of(ours), b = spread_of(theirs);
    std::printf("activity_log_query, %s entries, %s: %llu matching, %d rounds of %d interleaved, same answers\n",
                entries.c_str(), bench.name, static_cast<unsigned long long>(our_total), rounds, per_round);
    std::printf("  ours      median %8.2f ms  min %8.2f  max %8.2f\n", a.median, a.min, a.max);
    const Spread cpu = spread_of(our_cpu);
    std::printf("  ours, CPU of this process (the rest is the engine host's): median %.2f ms\n", cpu.median);
    std::printf("  npm SDK   median %8.2f ms  min %8.2f  max %8.2f\n", b.median, b.min, b.max);
    std::printf("  ours / SDK (medians) %.3f\n", a.median / b.median);
    std::fflush(stdout);
    std::remove(query_path.c_str());
  }
  handle_owner.reset();
  sdk_process.reset();
  if (from_folder) {
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
  }
  return 0;
}
