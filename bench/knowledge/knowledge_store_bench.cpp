// Memory facts in the knowledge store: inserting 100,000 in one transaction, and full-text
// searches over them (median per query). The sqlite3 shell runs the same statements on the same
// data in the same run, as the yardstick for what the store adds on top of SQLite.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "fact_corpus.h"
#include "knowledge/facts.h"
#include "knowledge/schema.h"
#include "knowledge/search.h"
#include "knowledge/store.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrune;

constexpr std::size_t kFacts = 100'000;
constexpr std::size_t kSearchTexts = 200;
constexpr std::int64_t kSearchLimit = 20;
// Each side runs 200 texts x 5 rounds = 1000 queries.
constexpr int kSearchRounds = 5;
// The pragmas every store connection runs (the journal mode is kept in the file itself).
constexpr const char* kConnectionPragmas = "PRAGMA foreign_keys=ON;\nPRAGMA recursive_triggers=ON;\n";

// Generated on the first call and kept, so the store and the shell insert the same facts. The
// insert benchmarks call it before they start their clocks.
const std::vector<knowledge::MemoryFact>& corpus() {
  static const auto facts = bench::make_fact_corpus(kFacts);
  return facts;
}

const std::vector<std::string>& search_texts() {
  static const auto texts = bench::make_search_texts(kSearchTexts);
  return texts;
}

// The process id in the name keeps runs at the same time apart, and the first call clears whatever
// an earlier process with that id left. That clearing must happen only once, hence the static: a
// second one would delete the databases made so far.
fs::path work_folder() {
  static const fs::path folder = [] {
    auto path = fs::temp_directory_path() / ("kestrune-knowledge-bench-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
  }();
  return folder;
}

// Quotes a value for SQL by doubling each single quote, so it's becomes 'it''s'. An empty optional
// becomes the keyword NULL without quotes, which keeps it distinct from an empty string.
std::string sql_literal(const std::optional<std::string>& text) {
  if (!text) return "NULL";
  std::string out = "'";
  for (char c : *text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string fact_insert_sql(const knowledge::MemoryFact& f) {
  char confidence[32];
  // 17 significant digits bring back exactly the same double when SQLite reads the text, so the
  // shell stores the value the fact holds. The longest such number takes 24 characters, which fits
  // the buffer.
  std::snprintf(confidence, sizeof confidence, "%.17g", f.confidence);
  return "INSERT OR REPLACE INTO memory_facts (id, category, content, source_conv_id, source_msg_id, project, tags, "
         "confidence, created_at, updated_at, superseded_by) VALUES (" +
         sql_literal(f.id) + ", " + sql_literal(f.category) + ", " + sql_literal(f.content) + ", " +
         sql_literal(f.source_conv_id) + ", " + sql_literal(f.source_msg_id) + ", " + sql_literal(f.project) + ", " +
         sql_literal(f.tags) + ", " + confidence + ", " + sql_literal(f.created_at) + ", " +
         sql_literal(f.updated_at) + ", " + sql_literal(f.superseded_by) + ");\n";
}

// The statement knowledge_search_facts runs without project or category, with its values inline.
std::string fact_search_sql(const std::string& text) {
  return "SELECT mf.id, mf.category, mf.content, mf.project, mf.tags, mf.confidence, mf.created_at, fts.rank "
         "FROM memory_facts_fts fts JOIN memory_facts mf ON mf.rowid = fts.rowid "
         "WHERE memory_facts_fts MATCH " +
         sql_literal(knowledge::fact_match_query(text)) + " AND mf.superseded_by IS NULL ORDER BY fts.rank LIMIT " +
         std::to_string(kSearchLimit) + ";\n";
}

// The temporary stream is closed at the end of the statement, so the text has been handed to the
// file before a shell opens it.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Runs the sqlite3 shell on a script and returns what it printed, or nothing when it failed.
std::optional<std::string> run_shell(const fs::path& database, const fs::path& script) {
  // Error messages are merged into the captured output, after the script has been attached as
  // standard input.
  const std::string command = "sqlite3 -batch '" + database.string() + "' < '" + script.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[8192];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // The output is read to its end first; a shell still writing into a full pipe would never exit.
  // Any status but zero, a death by signal included, counts as failure.
  if (::pclose(pipe) != 0) return std::nullopt;
  return output;
}

bool shell_available() { return std::system("sqlite3 -version >/dev/null 2>&1") == 0; }

// Counts only the calling thread, so work done on other threads does not show up in the difference
// of two readings.
double thread_cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Takes a copy, so sorting leaves the caller's samples in their order. An even count averages the
// two middle values: 1, 2, 3, 10 gives 2.5. No samples give 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

knowledge::KnowledgeStore open_store(const fs::path& path) {
  auto store = knowledge::KnowledgeStore::open(path.string());
  if (!store) throw std::runtime_error(store.error());
  return std::move(*store);
}

// A store file holding the whole corpus, made once and shared by both search benchmarks.
fs::path searched_database() {
  static const fs::path path = [] {
    const auto file = work_folder() / "searched.db";
    // This connection is local to the lambda and closes when it returns, before either search
    // benchmark gets the path.
    auto store = open_store(file);
    (void)store.conn().execute_batch("BEGIN");
    for (const auto& fact : corpus()) (void)knowledge::knowledge_upsert_fact(store, fact);
    (void)store.conn().execute_batch("COMMIT");
    return file;
  }();
  return path;
}

void BM_InsertFacts_Store(benchmark::State& state) {
  const auto& facts = corpus();
  int round = 0;
  for (auto _ : state) {
    const auto file = work_folder() / ("insert-store-" + std::to_string(round++) + ".db");
    auto store = open_store(file);
    // The clock starts after the store is open, so laying out the schema is not counted, and it is
    // read again only after COMMIT, so the cost of finishing the transaction is.
    const auto start = std::chrono::steady_clock::now();
    if (auto begun = store.conn().execute_batch("BEGIN DEFERRED"); !begun) state.SkipWithError(begun.error().c_str());
    for (const auto& fact : facts) {
      if (auto done = knowledge::knowledge_upsert_fact(store, fact); !done) {
        state.SkipWithError(done.error().c_str());
        break;
      }
    }
    (void)store.conn().execute_batch("COMMIT");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["facts"] = static_cast<double>(facts.size());
}

void BM_InsertFacts_Sqlite3Shell(benchmark::State& state) {
  if (!shell_available()) return state.SkipWithError("the sqlite3 shell is not installed");
  std::string script = kConnectionPragmas;
  script += "BEGIN DEFERRED;\n";
  // The SQL text is put together once, outside the timed loop, so building it is not charged to
  // the shell.
  for (const auto& fact : corpus()) script += fact_insert_sql(fact);
  script += "COMMIT;\n";
  const auto script_file = work_folder() / "insert.sql";
  write_text(script_file, script);
  int round = 0;
  for (auto _ : state) {
    // The schema is laid out by the store beforehand, as for the store's own run.
    const auto file = work_folder() / ("insert-shell-" + std::to_string(round++) + ".db");
    { open_store(file); }
    // Unlike the store's figure, this span also covers starting the process, opening the database
    // and parsing the text of every INSERT.
    const auto start = std::chrono::steady_clock::now();
    if (!run_shell(file, script_file)) state.SkipWithError("the sqlite3 shell failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["facts"] = static_cast<double>(corpus().size());
}

void BM_SearchFacts_Store(benchmark::State& state) {
  auto store = open_store(searched_database());
  const auto& texts = search_texts();
  std::vector<double> wall, cpu;
  std::size_t next = 0, hits = 0;
  for (auto _ : state) {
    // Walks the texts in order and starts again after the last, so 1000 iterations use each of the
    // 200 texts five times.
    const auto& text = texts[next++ % texts.size()];
    // The CPU clock is read outside the wall clock span, so its system calls do not lengthen the
    // wall time of a short query.
    const double cpu_start = thread_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    auto found = knowledge::knowledge_search_facts(store, text, std::nullopt, std::nullopt, kSearchLimit);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu.push_back(thread_cpu_seconds() - cpu_start);
    wall.push_back(elapsed);
    state.SetIterationTime(elapsed);
    if (!found) return state.SkipWithError(found.error().c_str());
    hits += found->size();
  }
  state.counters["median_wall_us"] = median(wall) * 1e6;
  state.counters["median_cpu_us"] = median(cpu) * 1e6;
  // At most kSearchLimit, since each search returns no more rows than that.
  state.counters["hits_per_query"] = static_cast<double>(hits) / static_cast<double>(wall.size());
}

void BM_SearchFacts_Sqlite3Shell(benchmark::State& state) {
  if (!shell_available()) return state.SkipWithError("the sqlite3 shell is not installed");
  const auto database = searched_database();
  std::string script = kConnectionPragmas;
  script += ".timer on\n";
  const auto& texts = search_texts();
  for (int round = 0; round < kSearchRounds; ++round) {
    for (const auto& text : texts) script += fact_search_sql(text);
  }
  const auto script_file = work_folder() / "search.sql";
  write_text(script_file, script);
  std::vector<double> wall, cpu;
  for (auto _ : state) {
    auto output = run_shell(database, script_file);
    if (!output) return state.SkipWithError("the sqlite3 shell failed");
    std::size_t at = 0;
    // Collects one sample per timing line. For "Run Time: real 0.002 user 0.001500 sys 0.000300"
    // wall gets 0.002 and cpu 0.0018; the query rows printed in between are passed over.
    while ((at = output->find("Run Time: real ", at)) != std::string::npos) {
      double real = 0, user = 0, sys = 0;
      if (std::sscanf(output->c_str() + at, "Run Time: real %lf user %lf sys %lf", &real, &user, &sys) == 3) {
        wall.push_back(real);
        cpu.push_back(user + sys);
      }
      // Steps past the start of this match; otherwise find would return the same position forever.
      ++at;
    }
    // The reported time is the median of a single query, not of the whole script, so process start
    // is left out. The store's benchmark reports a mean there, so the median counters are the ones
    // to compare.
    state.SetIterationTime(median(wall));
  }
  // The shell prints wall time in whole milliseconds and CPU time in microseconds.
  state.counters["median_wall_us"] = median(wall) * 1e6;
  state.counters["median_cpu_us"] = median(cpu) * 1e6;
  // The number of timing lines read, which shows whether all 1000 queries were measured.
  state.counters["queries"] = static_cast<double>(wall.size());
}

// One iteration is already 100,000 inserts, so the count is fixed instead of letting the library
// choose it; the three repetitions show the spread.
BENCHMARK(BM_InsertFacts_Store)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertFacts_Sqlite3Shell)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFacts_Store)
    ->Iterations(kSearchTexts * kSearchRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchFacts_Sqlite3Shell)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags out of argv, and has to run before the benchmarks so that
  // filters and output options apply.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  // Runs last, when the benchmarks have closed their databases. The error_code overload keeps a
  // failed removal from throwing after the results are printed.
  fs::remove_all(work_folder(), ignored);
  return 0;
}
