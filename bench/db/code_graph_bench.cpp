// The code graph's operations against the Node.js SDK on the same engine, in one run: a graph of
// 10,000 functions in 5,000 files. Ours calls the real operations (search_functions,
// store_embeddings, semantic_search); the reference (code_graph_sdk_baseline.mjs, a child
// process) sends the same statements through the npm SDK (for the name search: the full-text
// statement, then the substring statement when it finds nothing, as ours does). The two take turns sample by
// sample; each round gives a median for each side, and the ratio ours / SDK. The "engine" columns replay
// the SDK's encoded requests on the engine alone: what neither client can go below. The name search is
// also timed, sample by sample in turn with the others, on a second store holding the same graph
// with no vector stored ("bare"): the ratio to it is what the stored vectors cost.
//
//   code_graph_bench [rounds]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "db/code_graph/embedding_writes.h"
#include "db/code_graph/queries.h"
#include "db/query.h"
#include "db/schema.h"
#include "db/surreal/client.h"

namespace {

using namespace kestrune;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 5000;
// Must stay a multiple of 100: open_ours fills whole batches of 100, and the checks on the id list
// and on the written vectors expect exactly this count.
constexpr int kFunctions = 10000;
// Has to agree with the DIMENSION written out in kDefineHnsw in main.
constexpr int kDimension = 768;
const char* const kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india",
                              "juliet", "kilo", "lima", "mike", "november", "oscar", "papa", "quebec", "romeo",
                              "sierra", "tango", "uniform", "victor", "whiskey", "xray", "yankee", "zulu"};

// The same generators as code_graph_sdk_baseline.mjs.
std::string name_of(int i) {
  // Two words picked by different strides, then the number, which makes each name unique. For i =
  // 4242 the indices are 4242 % 26 = 4 and 29697 % 26 = 5, giving "echoFoxtrot4242".
  std::string second = kWords[(i * 7 + 3) % 26];
  second[0] = static_cast<char>(second[0] - 'a' + 'A');
  return kWords[i % 26] + second + std::to_string(i);
}
// A linear congruential generator, so the same seed gives the same vector in both processes
// without any data being exchanged.
std::vector<float> vector_of(std::uint32_t seed) {
  std::uint32_t x = seed;
  std::vector<float> out(kDimension);
  for (auto& value : out) {
    // The unsigned product wraps modulo 2^32, which is part of the sequence. Seed 1 gives x =
    // 1015568748, and the next line scales that to about -0.2635; values lie around zero, from
    // -0.5 up to 0.5.
    x = x * 1664525U + 1013904223U;
    value = static_cast<float>(static_cast<double>(x) / 4294967296.0 - 0.5);
  }
  return out;
}

// Owns the child process and the two pipes to it. The protocol is strictly one line out and one
// line back, except for "quit", which gets no answer.
class Reference {
 public:
  Reference() {
    int to_child[2];
    int from_child[2];
    // Both pipes must exist before the fork, since the child inherits its ends of them and turns
    // them into its standard input and output.
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::close(to_child[1]);
      ::close(from_child[0]);
      const std::string script = std::string(KESTRUNE_BENCH_DIR) + "/code_graph_sdk_baseline.mjs";
      ::execlp("node", "node", script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    // The streams take over the descriptors, so the destructor's fclose also closes the pipes.
    in_ = ::fdopen(to_child[1], "w");
    out_ = ::fdopen(from_child[0], "r");
  }
  // Asks the child to leave, closes both streams, and only then waits, so that the child is reaped
  // and no zombie remains. "quit" returns from ask before the read that could throw.
  ~Reference() {
    ask("quit");
    std::fclose(in_);
    std::fclose(out_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::string ask(const std::string& line) {
    std::fputs((line + "\n").c_str(), in_);
    // The stream to a pipe is buffered; without the flush the child would never see the request
    // and both processes would wait for each other.
    std::fflush(in_);
    if (line == "quit") return {};
    // An answer has to fit in 255 characters with its newline, or its remainder would be taken as
    // the answer to the next request.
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

// Sorts its own copy, so the caller's samples keep their order. The values must not be empty; 21
// samples give the element at index 10, 3 give the one at index 1.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// "min-max" of the samples.
std::string spread(const std::vector<double>& values) {
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  char text[64];
  std::snprintf(text, sizeof text, "%.1f-%.1f", *low, *high);
  return text;
}

// Times one call in milliseconds, with everything in the callable included, also its check of the
// result.
template <class F>
double ms_of(F&& run) {
  const auto started = Clock::now();
  run();
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

void must(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// Each call fills a store of its own with the same functions and no vectors. main calls it twice
// and adds vectors to the first store only.
std::shared_ptr<db::surreal::Client> open_ours() {
  auto client = db::surreal::Client::connect("mem://", std::chrono::seconds(60));
  must(client.has_value(), "connect");
  must((*client)->use("bench", "graph").has_value(), "use");
  must(db::define_code_graph_schema(**client).has_value(), "schema");
  // Sends the rows as 100 statements of 100 rows; RETURN NONE spares the engine from sending them
  // back.
  for (int start = 0; start < kFunctions; start += 100) {
    nlohmann::json rows = nlohmann::json::array();
    for (int i = start; i < start + 100; ++i) {
      const std::string file = "src/dir" + std::to_string(i % 50) + "/file" + std::to_string(i / 2) + ".go";
      rows.push_back({{"name", name_of(i)}, {"file", file}, {"qualified_id", file + "::" + name_of(i)},
                      {"line_start", 1 + (i % 2) * 10}, {"line_end", 8 + (i % 2) * 10}, {"language", "go"},
                      {"tags", {"export"}}});
    }
    must(db::db_query_bound(**client, "INSERT INTO code_function $rows RETURN NONE;", {{"rows", rows}}).has_value(),
         "insert");
  }
  return *client;
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  auto client = open_ours();
  auto bare = open_ours();
  Reference reference;
  // Blocks until the child has built its own graph, so its set-up cannot overlap the first sample.
  must(reference.ask("setup") == "ready", "reference setup");
  // One exact name that exists in both of our stores, so an empty search result means a failure
  // and not a miss.
  const std::string query = name_of(4242);
  std::vector<db::code_graph::EmbeddingItem> items;
  {
    // The fixed order decides which function gets which vector: the row at index i receives the
    // vector of seed i + 1.
    auto rows = db::db_query(*client, "SELECT id FROM code_function ORDER BY id;");
    must(rows && rows->size() == kFunctions, "ids");
    for (std::size_t i = 0; i < rows->size(); ++i) {
      items.push_back({(*rows)[i]["id"].get<std::string>(), vector_of(static_cast<std::uint32_t>(i + 1))});
    }
  }
  // Seed 77 is also the seed of the item at index 76, so the vector half of the search has an
  // exact match in the store.
  const auto probe = vector_of(77);
  // The index is removed before every store of vectors and defined again after it. Both steps lie
  // outside the timed call, so the store figures leave out the work of the index.
  const char* const kDefineHnsw =
      "DEFINE INDEX IF NOT EXISTS hnsw_code_embedding ON code_embedding FIELDS embedding HNSW DIMENSION 768 DIST "
      "COSINE TYPE F32 EFC 150 M 12;";
  // Appends 21 samples to each of the four lists, one of each per pass. The SDK and engine times
  // are measured by the child, which answers with a number, so the pipe's round trip is not in
  // them.
  auto search_samples = [&](std::vector<double>& ours, std::vector<double>& sdk, std::vector<double>& engine,
                            std::vector<double>& without) {
    for (int i = 0; i < 21; ++i) {
      ours.push_back(ms_of([&] {
        auto rows = db::code_graph::search_functions(*client, query, 20);
        must(rows && !rows->empty(), "search");
      }));
      sdk.push_back(std::stod(reference.ask("search 1")));
      engine.push_back(std::stod(reference.ask("search-engine 1")));
      without.push_back(ms_of([&] {
        auto rows = db::code_graph::search_functions(*bare, query, 20);
        must(rows && !rows->empty(), "search");
      }));
    }
  };
  // Every round searches with the vectors stored.
  (void)db::db_query(*client, "REMOVE INDEX hnsw_code_embedding ON code_embedding;");
  // An untimed first store; without it the first round's searches would run with no vectors and
  // measure the same thing as the bare store.
  must(db::code_graph::store_embeddings(db::code_graph::client_access(*client), items,
                                        db::code_graph::kWriteConcurrency)
               .written == kFunctions,
       "store");
  (void)db::db_query(*client, kDefineHnsw);
  (void)reference.ask("store 1");
  std::printf("round  search_ours_ms search_sdk_ms search_engine_ms ratio  search_bare_ms vectors/bare  store10k_ours_ms store10k_sdk_ms "
              "store10k_engine_ms ratio  fused_ours_ms fused_sdk_ms ratio\n");
  // The order within a round matters: the name search needs the vectors of the previous store, and
  // the fused search needs the index that is defined again after each store.
  for (int round = 0; round < rounds; ++round) {
    // One sample of each side in turn, so that a change in the machine's load meets both alike.
    std::vector<double> search_ours, search_sdk, search_engine, search_bare;
    search_samples(search_ours, search_sdk, search_engine, search_bare);
    std::vector<double> store_ours, store_sdk, store_engine;
    for (int i = 0; i < 3; ++i) {
      (void)db::db_query(*client, "REMOVE INDEX hnsw_code_embedding ON code_embedding;");
      store_ours.push_back(ms_of([&] {
        auto report = db::code_graph::store_embeddings(db::code_graph::client_access(*client), items,
                                                       db::code_graph::kWriteConcurrency);
        // A partial write would look faster than it is, so a sample counts only when all the
        // vectors were written.
        must(report.written == kFunctions, "store");
      }));
      (void)db::db_query(*client, kDefineHnsw);
      store_sdk.push_back(std::stod(reference.ask("store 1")));
      store_engine.push_back(std::stod(reference.ask("store-engine 1")));
    }
    std::vector<double> fused_ours, fused_sdk;
    for (int i = 0; i < 21; ++i) {
      // Gives the search a word and a vector together; it runs on the store with vectors, never on
      // the bare one.
      fused_ours.push_back(ms_of([&] {
        auto rows = db::code_graph::semantic_search(*client, "alpha", probe, 10, 40);
        must(rows && !rows->empty(), "fused");
      }));
      fused_sdk.push_back(std::stod(reference.ask("fused 1")));
    }
    // Medians are taken per side first and divided afterwards. A ratio below 1 means ours is
    // faster: 4 ms against 5 ms prints 0.80.
    const double so = median(search_ours), ss = median(search_sdk), se = median(search_engine);
    const double to = median(store_ours), ts = median(store_sdk), te = median(store_engine);
    const double fo = median(fused_ours), fs = median(fused_sdk);
    // The divisor of the vectors/bare column: 6 ms with vectors against 5 ms without gives 1.20, a
    // cost of a fifth.
    const double sb = median(search_bare);
    std::printf("%5d  %14.2f %13.2f %16.2f %5.2f  %14.2f %12.2f  %16.1f %15.1f %18.1f %5.2f  %13.2f %12.2f %5.2f\n",
                round + 1, so, ss, se, so / ss, sb, so / sb, to, ts, te, to / ts, fo, fs, fo / fs);
    std::printf("       spread (min-max): search ours %s sdk %s engine %s bare %s; store ours %s sdk %s engine %s; fused "
                "ours %s sdk %s\n",
                spread(search_ours).c_str(), spread(search_sdk).c_str(), spread(search_engine).c_str(),
                spread(search_bare).c_str(),
                spread(store_ours).c_str(), spread(store_sdk).c_str(), spread(store_engine).c_str(),
                spread(fused_ours).c_str(), spread(fused_sdk).c_str());
    // Shows each round as it ends, also when the output goes to a file or pipe and would otherwise
    // be held back.
    std::fflush(stdout);
  }
  return 0;
}
