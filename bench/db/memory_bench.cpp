// Memory search and the console overview against the Node.js SDK on the same engine, in one run:
// 10,000 facts with 768-component embeddings in a memory store, three project databases beside
// the registry. Ours calls the real operations (memory_search, memory_hybrid_search,
// surreal_overview); the reference (memory_sdk_baseline.mjs, a child process) sends the same
// statements through the npm SDK. The two take turns, round by round; each round gives a median
// for each side, and the ratio ours / SDK is reported per round.
//
//   memory_bench [rounds]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "commands/surreal/surreal_console.h"
#include "db/memory.h"
#include "db/open.h"
#include "db/query.h"

namespace {

using namespace kestrune;
using Clock = std::chrono::steady_clock;

// Has to remain a multiple of 100, as open_ours inserts whole batches of that size.
constexpr int kFacts = 10000;
constexpr int kDimension = 768;
// Exactly 50 words, the modulus used in fact_rows; the two change together, or the index runs past
// the array or leaves words out.
const char* const kWords[] = {
    "alpha",   "bravo",  "charlie", "delta",  "echo",    "foxtrot", "golf",   "hotel",   "india",  "juliet",
    "kilo",    "lima",   "mike",    "november", "oscar", "papa",    "quebec", "romeo",   "sierra", "tango",
    "uniform", "victor", "whiskey", "xray",   "yankee",  "zulu",    "amber",  "basil",   "cedar",  "dune",
    "ember",   "fjord",  "grove",   "harbor", "island",  "jungle",  "kettle", "lantern", "meadow", "nectar",
    "orchid",  "pepper", "quartz",  "river",  "saddle",  "timber",  "umber",  "valley",  "willow", "yarrow",
};

// The same generator as memory_bench_data.mjs.
std::vector<float> vector_of(std::uint32_t seed) {
  std::uint32_t x = seed;
  std::vector<float> out(kDimension);
  for (auto& value : out) {
    // Relies on unsigned wrap-around modulo 2^32, so the sequence is the same on every platform;
    // the next line maps it to the range from -0.5 up to 0.5.
    x = x * 1664525U + 1013904223U;
    value = static_cast<float>(static_cast<double>(x) / 4294967296.0 - 0.5);
  }
  return out;
}

// Row i depends on i alone, so the batch size does not affect the data. Row 4 reads "Fact 4
// mentions echo and fjord", has the category "fact" and takes its embedding from seed 5.
nlohmann::json fact_rows(int start, int n) {
  nlohmann::json rows = nlohmann::json::array();
  for (int i = start; i < start + n; ++i) {
    rows.push_back({{"content", "Fact " + std::to_string(i) + " mentions " + kWords[i % 50] + " and " +
                                    kWords[(i * 7 + 3) % 50]},
                    {"category", i % 3 == 0 ? "pattern" : "fact"},
                    {"scope", "global"},
                    {"tags", {kWords[i % 50]}},
                    {"active", true},
                    {"embedding", vector_of(static_cast<std::uint32_t>(i + 1))}});
  }
  return rows;
}

// The reference process, spoken to a line at a time.
class Reference {
 public:
  // Creates the pipes, forks, and in the child puts the pipe ends in place of standard input and
  // output before node starts. The parent keeps only the opposite ends, as buffered streams.
  Reference() {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::close(to_child[1]);
      ::close(from_child[0]);
      const std::string script = std::string(KESTRUNE_BENCH_DIR) + "/memory_sdk_baseline.mjs";
      ::execlp("node", "node", script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = ::fdopen(to_child[1], "w");
    out_ = ::fdopen(from_child[0], "r");
  }
  // The order is quit, close, wait: the child has to be told to end before waitpid, which blocks
  // until it has.
  ~Reference() {
    ask("quit");
    std::fclose(in_);
    std::fclose(out_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  // Sends one request and blocks for its one-line answer, with the newline removed. "quit" comes
  // back empty at once, because nothing is read for it.
  std::string ask(const std::string& line) {
    std::fputs((line + "\n").c_str(), in_);
    // Pushes the request out of the stream's buffer; otherwise the read below would wait for an
    // answer to a request the child had not received.
    std::fflush(in_);
    if (line == "quit") return {};
    char buffer[256];
    if (!std::fgets(buffer, sizeof buffer, out_)) throw std::runtime_error("the reference ended");
    std::string answer(buffer);
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

// For an even count this is the upper of the two middle values: 10 samples give the sixth
// smallest. An empty list is not allowed.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs the callable back to back and returns the median time of one call, so a single slow call
// hardly moves the result. times must be at least 1.
template <class F>
double median_ms(int times, F&& run) {
  std::vector<double> samples;
  for (int i = 0; i < times; ++i) {
    const auto started = Clock::now();
    run();
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  return median(samples);
}

void must(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// Builds the whole data set under one lock, which is released when the function returns; the
// closures in main take it again for themselves.
std::shared_ptr<db::DatabaseHandle> open_ours() {
  auto opened = db::db_connect_memory();
  // The message is built even on success, so the conditional keeps error() from being read when
  // there is a value. The insert check below does the same.
  must(opened.has_value(), "open: " + (opened ? std::string() : opened.error()));
  auto handle = std::make_shared<db::DatabaseHandle>(std::move(*opened));
  auto guard = handle->lock();
  for (const std::string name : {"alpha", "beta", "gamma"}) {
    // One connection serves the registry and all the projects, and use switches its current
    // database. Each turn therefore selects the registry again before adding the project row,
    // since the turn before left it on a project.
    must(guard->registry->use("kestrune", "registry").has_value(), "use registry");
    must(db::db_query_bound(*guard->registry,
                            "CREATE project SET name = $name, path = $path, db_name = $db, description = '';",
                            {{"name", name}, {"path", "/src/" + name}, {"db", "project_" + name}})
             .has_value(),
         "project");
    must(guard->registry->use("kestrune", "project_" + name).has_value(), "use project");
    must(db::db_query(*guard->registry, "DEFINE TABLE IF NOT EXISTS code_file SCHEMALESS; CREATE code_file SET "
                                        "path = 'a.c'; CREATE code_file SET path = 'b.c';")
             .has_value(),
         "code files");
  }
  // Leaves the connection on the registry rather than on the last project, "gamma".
  must(guard->registry->use("kestrune", "registry").has_value(), "use registry");
  for (int start = 0; start < kFacts; start += 100) {
    // Facts go through the memory connection, not the registry one, so the switching above does
    // not concern them.
    auto inserted = db::db_query_bound(*guard->memory, "INSERT INTO memory_fact $rows;", {{"rows", fact_rows(start, 100)}});
    must(inserted.has_value(), "insert: " + (inserted ? std::string() : inserted.error()));
  }
  return handle;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::stoi(argv[1]) : 5;
  spdlog::set_level(spdlog::level::warn);  // the searches' info lines are not what is measured
  try {
    auto started = Clock::now();
    auto handle = open_ours();
    Reference reference;
    must(reference.ask("setup") == "ready", "reference setup");
    std::cout << "set-up of both sides: "
              << std::chrono::duration<double>(Clock::now() - started).count() << " s\n";
    // Stored facts use the seeds 1 to 10,000, so this seed is none of theirs and the query is not
    // simply a copy of a stored embedding's seed.
    const std::vector<float> query_vector = vector_of(424242);

    // One measured operation. The name is also the command word sent to the child, and times goes
    // to both sides, so each median rests on the same number of calls.
    struct Kind {
      const char* name;
      int times;
      std::function<void()> ours;
      std::vector<double> ours_ms, sdk_ms;
    };
    std::vector<Kind> kinds;
    // The lock is taken inside the closure and so is part of the time. "alpha" is the first word
    // of 200 facts and the second word of another 200, so the limit of 10 must be filled.
    kinds.push_back({"text", 10, [&] {
                       auto guard = handle->lock();
                       auto rows = db::memory_search(*guard->memory, "alpha", std::nullopt, std::nullopt, std::nullopt, 10);
                       must(rows && rows->size() == 10, "text search");
                     }});
    kinds.push_back({"hybrid", 10, [&] {
                       auto guard = handle->lock();
                       auto rows = db::memory_hybrid_search(*guard->memory, "alpha", query_vector, 10, 40);
                       // Checks for a score on the first row, so a result without the ranking
                       // field does not pass as a hybrid search.
                       must(rows && !rows->empty() && rows->front().contains("score"), "hybrid search");
                     }});
    // Receives the handle itself, with no guard held here, unlike the two searches.
    kinds.push_back({"overview", 3, [&] {
                       auto overview = commands::surreal::surreal_overview(*handle);
                       // Three projects and the registry make four databases.
                       must(overview && overview->databases.size() == 4, "overview");
                     }});
    // Results are thrown away, but the closures' checks still run, so a broken operation ends the
    // program before any round is measured.
    for (auto& kind : kinds) {  // warm-up, both sides
      kind.ours();
      reference.ask(std::string(kind.name) + " 1");
    }
    for (int round = 0; round < rounds; ++round) {
      for (auto& kind : kinds) {
        // One round is a full batch of ours followed by a full batch of the SDK's, each reduced to
        // its median; for the text search the child is sent "text 10".
        kind.ours_ms.push_back(median_ms(kind.times, kind.ours));
        kind.sdk_ms.push_back(std::stod(reference.ask(std::string(kind.name) + " " + std::to_string(kind.times))));
      }
    }
    std::cout << "kind      ours median ms   SDK median ms   ratio median (min-max over " << rounds << " rounds)\n";
    for (const auto& kind : kinds) {
      std::vector<double> ratios;
      // Pairs the two sides round by round, so load that slows a whole round largely cancels out.
      // The median of these ratios can differ from the ratio of the printed medians: ours 4, 6, 5
      // against 5, 5, 10 gives 0.8, 1.2, 0.5 and a median of 0.8, while the medians alone give
      // 1.0.
      for (std::size_t i = 0; i < kind.ours_ms.size(); ++i) ratios.push_back(kind.ours_ms[i] / kind.sdk_ms[i]);
      std::printf("%-9s %14.2f %15.2f   %.3f (%.3f-%.3f)\n", kind.name, median(kind.ours_ms), median(kind.sdk_ms),
                  median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()));
    }
  } catch (const std::exception& failure) {
    // Failed checks and unreadable answers arrive here as exceptions; unwinding has already run
    // the destructor of Reference, so the child has ended by the time the message is printed.
    std::cerr << "memory_bench: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
