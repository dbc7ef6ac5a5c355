// The component library's text search against the Node.js SDK on the same engine, in one run:
// 10,000 components in the memory store. Ours calls the real operation (list_components with a
// search); the reference (component_sdk_baseline.mjs, a child process) sends the same statements
// through the npm SDK: the full-text match on name and description, then the lower-cased
// substring match when that finds nothing. Two searches are timed: a whole word that the
// full-text index answers ("lighthouse", in one component of fifty), and the inside of a word
// ("ighthous"), which the full-text match misses so that the substring scan answers. The two
// sides take turns sample by sample; each round gives a median and p10-p90 for each side and
// the ratio ours / SDK.
//
//   component_library_bench [rounds] [samples per round]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "commands/component_library/component_library.h"
#include "db/database.h"
#include "db/open.h"
#include "db/query.h"

namespace {

using namespace kestrune;
using Clock = std::chrono::steady_clock;

constexpr int kComponents = 10000;
const char* const kWords[] = {"button", "card",  "table",  "form",    "modal",  "banner", "footer", "header",
                              "sidebar", "badge", "avatar", "tooltip", "slider", "stepper", "toggle", "tabs"};
const char* const kAdjectives[] = {"rounded", "compact", "striped", "animated", "outlined", "elevated", "minimal",
                                   "colourful"};

// The same generator as component_sdk_baseline.mjs.
nlohmann::json component_rows(int start, int n) {
  nlohmann::json rows = nlohmann::json::array();
  for (int i = start; i < start + n; ++i) {
    const std::string word = kWords[i % 16];
    const std::string adjective = kAdjectives[(i * 5 + 1) % 8];
    std::string description = "A " + adjective + " " + word + " with " + kWords[(i * 3 + 7) % 16] + " and " +
                              kAdjectives[(i * 3) % 8] + " edges, number " + std::to_string(i);
    if (i % 50 == 0) description += " shaped like a lighthouse";
    rows.push_back({{"name", adjective + " " + word + " " + std::to_string(i)},
                    {"description", description},
                    {"code", "<div class=\"" + word + "\"><span>" + adjective + " " + word + " " + std::to_string(i) +
                                 "</span><button type=\"button\">Go</button></div>"},
                    {"prompt", "make a " + adjective + " " + word},
                    {"variant_label", std::string(1, static_cast<char>('A' + i % 4))},
                    {"tags", {word, adjective}}});
  }
  return rows;
}

// The reference process, spoken to a line at a time.
class Reference {
 public:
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
      const std::string script = std::string(KESTRUNE_BENCH_DIR) + "/component_sdk_baseline.mjs";
      ::execlp("node", "node", script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = ::fdopen(to_child[1], "w");
    out_ = ::fdopen(from_child[0], "r");
  }
  ~Reference() {
    ask("quit");
    std::fclose(in_);
    std::fclose(out_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::string ask(const std::string& line) {
    std::fputs((line + "\n").c_str(), in_);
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

// The value below which `fraction` of the samples lie (nearest rank).
double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::lround(fraction * static_cast<double>(values.size() - 1)));
  return values[rank];
}

void must(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

std::shared_ptr<db::DatabaseHandle> open_ours() {
  auto opened = db::db_connect_memory();
  must(opened.has_value(), "open: " + (opened ? std::string() : opened.error()));
  auto handle = std::make_shared<db::DatabaseHandle>(std::move(*opened));
  auto guard = handle->lock();
  for (int start = 0; start < kComponents; start += 100) {
    auto inserted = db::db_query_bound(*guard->memory, "INSERT INTO component $rows RETURN NONE;",
                                       {{"rows", component_rows(start, 100)}});
    must(inserted.has_value(), "insert: " + (inserted ? std::string() : inserted.error()));
  }
  return handle;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::stoi(argv[1]) : 5;
  const int samples = argc > 2 ? std::stoi(argv[2]) : 21;
  spdlog::set_level(spdlog::level::warn);
  try {
    const auto started = Clock::now();
    auto handle = open_ours();
    Reference reference;
    must(reference.ask("setup") == "ready", "reference setup");
    std::cout << "set-up of both sides: " << std::chrono::duration<double>(Clock::now() - started).count()
              << " s\n";

    struct Kind {
      const char* name;
      std::string query;
      std::vector<double> ours_ms, sdk_ms, ratios;
    };
    std::vector<Kind> kinds = {{"word", "lighthouse", {}, {}, {}}, {"part", "ighthous", {}, {}, {}}};
    auto ours = [&](const Kind& kind) {
      auto rows = commands::component_library::list_components(*handle, kind.query, std::nullopt, std::nullopt);
      must(rows.has_value(), std::string(kind.name) + ": " + (rows ? std::string() : rows.error()));
      return rows->size();
    };
    // Both sides find the same rows before anything is timed (200 match; the default limit keeps 100).
    for (auto& kind : kinds) {
      const auto count = ours(kind);
      const std::string theirs = reference.ask(std::string("count-") + kind.name);
      std::cout << kind.name << " \"" << kind.query << "\": ours " << count << " rows, SDK " << theirs << " rows\n";
      must(std::to_string(count) == theirs, "the two sides disagree");
    }
    std::printf("round  kind  ours_ms (p10-p90)        sdk_ms (p10-p90)         ratio\n");
    for (int round = 0; round < rounds; ++round) {
      for (auto& kind : kinds) {
        std::vector<double> o, s;
        for (int i = 0; i < samples; ++i) {
          const auto t0 = Clock::now();
          ours(kind);
          o.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
          s.push_back(std::stod(reference.ask(std::string("search-") + kind.name + " 1")));
        }
        const double om = percentile(o, 0.5), sm = percentile(s, 0.5);
        kind.ours_ms.insert(kind.ours_ms.end(), o.begin(), o.end());
        kind.sdk_ms.insert(kind.sdk_ms.end(), s.begin(), s.end());
        kind.ratios.push_back(om / sm);
        std::printf("%5d  %-4s  %6.2f (%6.2f-%6.2f)   %6.2f (%6.2f-%6.2f)   %.3f\n", round + 1, kind.name, om,
                    percentile(o, 0.1), percentile(o, 0.9), sm, percentile(s, 0.1), percentile(s, 0.9), om / sm);
        std::fflush(stdout);
      }
    }
    std::printf("all samples (%d rounds x %d):\n", rounds, samples);
    for (const auto& kind : kinds) {
      const double om = percentile(kind.ours_ms, 0.5), sm = percentile(kind.sdk_ms, 0.5);
      std::printf("  %-4s  ours %.2f ms (%.2f-%.2f)  SDK %.2f ms (%.2f-%.2f)  ratio %.3f (rounds %.3f-%.3f)\n",
                  kind.name, om, percentile(kind.ours_ms, 0.1), percentile(kind.ours_ms, 0.9), sm,
                  percentile(kind.sdk_ms, 0.1), percentile(kind.sdk_ms, 0.9), om / sm,
                  *std::min_element(kind.ratios.begin(), kind.ratios.end()),
                  *std::max_element(kind.ratios.begin(), kind.ratios.end()));
    }
  } catch (const std::exception& failure) {
    std::cerr << "component_library_bench: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
