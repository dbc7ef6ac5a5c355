// One research command as a whole process, for timing beside a reference program:
//   research_bench prepare DB N      fills a fresh knowledge store with N generated reports
//   research_bench search DB WORDS   research_search over it (20 hits)  vs  sqlite3 running the same MATCH
//   research_bench stream BASE       research_start against a streamed xAI stand-in at BASE, to its
//                                    last research:report_chunk          vs  curl -N reading the same stream
//   research_bench inproc BASE ROUNDS  the same stream in this process, ROUNDS of each in turn, beside
//                                    libcurl reading it: start-up left out of both (wall and CPU)
// The reply goes to standard output.

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../support/round_timing.h"
#include "commands/research/research_command_table.h"
#include "commands/research/research_run.h"
#include "db/database.h"
#include "db/open.h"
#include "knowledge/store.h"
#include "platform/tool_log_dir.h"
#include "runtime/task_pool.h"
#include "shell/headless_shell.h"
#include "state/app_state.h"

namespace {

using namespace kestrune;

bool research_only(shell::Call& call) {
  const auto& table = commands::research::kCommands;
  auto found = std::ranges::find(table, call.command, &shell::CommandEntry::name);
  if (found == std::end(table)) return false;
  found->command->run(std::move(call));
  return true;
}

// Words drawn so that a two-word query matches about one report in a hundred.
std::string report_text(std::uint64_t n) {
  static const char* words[] = {"solar", "panel",  "wind",   "turbine", "grid",  "storage", "battery", "hydrogen",
                                "tidal", "nuclear", "fusion", "coal",    "gas",   "price",   "policy",  "market"};
  std::string text = "## Findings\n";
  std::uint64_t state = n * 2654435761u + 1;
  for (int i = 0; i < 400; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    text += words[(state >> 33) % 16];
    text += (i % 12 == 11) ? ".\n" : " ";
  }
  return text;
}

int prepare(const std::string& path, std::uint64_t count) {
  auto store = knowledge::KnowledgeStore::open(path);
  if (!store) return std::fprintf(stderr, "%s\n", store.error().c_str()), 1;
  if (!store->conn().execute_batch("BEGIN;")) return 1;
  auto statement = store->conn().prepare(
      "INSERT INTO research_reports (id, query, depth, status, content, citations, sources_count, model, "
      "input_tokens, output_tokens, iterations, total_cost, created_at, updated_at) VALUES "
      "(?1, ?2, 'standard', 'completed', ?3, '[\"https://a.example\"]', 1, 'grok-4-1-fast-reasoning', 1000, 2000, 3, "
      "0.01, ?4, ?4)");
  if (!statement) return std::fprintf(stderr, "%s\n", statement.error().c_str()), 1;
  for (std::uint64_t i = 0; i < count; ++i) {
    char created[32];
    std::snprintf(created, sizeof created, "2026-01-%02llu T%02llu:%02llu:%02lluZ",
                  static_cast<unsigned long long>(1 + (i / 86400) % 28), static_cast<unsigned long long>((i / 3600) % 24),
                  static_cast<unsigned long long>((i / 60) % 60), static_cast<unsigned long long>(i % 60));
    std::string stamp(created);
    stamp.erase(stamp.find(' '), 1);
    statement->reset();
    if (!statement->bind_all("r" + std::to_string(i), "Energy question " + std::to_string(i), report_text(i), stamp))
      return 1;
    if (auto done = statement->run(); !done) return std::fprintf(stderr, "%s\n", done.error().c_str()), 1;
  }
  return store->conn().execute_batch("COMMIT;") ? 0 : 1;
}

using Clock = std::chrono::steady_clock;

using bench::cpu_ms;
using bench::median;

struct Times {
  std::vector<double> wall, cpu;
  std::string text() const {
    char line[160];
    const auto [lo, hi] = std::ranges::minmax(wall);
    std::snprintf(line, sizeof line, "%.1f ms (%.1f-%.1f), cpu %.1f ms", median(wall), lo, hi, median(cpu));
    return line;
  }
};

// libcurl posting the benchmark's request and reading the stream to its end, as curl -N does.
bool curl_once(const std::string& url) {
  CURL* handle = curl_easy_init();
  if (!handle) return false;
  curl_slist* headers = curl_slist_append(nullptr, "Authorization: Bearer bench-key");
  headers = curl_slist_append(headers, "Content-Type: application/json");
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "{\"stream\":true}");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t size, std::size_t count, void*) {
    return size * count;
  });
  const bool ok = curl_easy_perform(handle) == CURLE_OK;
  curl_slist_free_all(headers);
  curl_easy_cleanup(handle);
  return ok;
}

// Ours and libcurl in turn, the order swapped every round; ours is timed to the step that closes
// the iteration (as the whole-process figure is), the storing after it left out.
int in_process(shell::HeadlessShell& app, const std::string& base, int rounds) {
  Times ours, reference;
  std::mutex mutex;
  std::optional<std::pair<Clock::time_point, double>> closed;
  app.set_event_listener([&](std::string_view name, const std::string& payload) {
    if (name == "research:step" && payload.find("\"stepType\":\"completed\"") != std::string::npos) {
      std::lock_guard lock(mutex);
      closed.emplace(Clock::now(), cpu_ms());
    }
  });
  for (int round = 0; round < rounds; ++round) {
    for (int side = 0; side < 2; ++side) {
      const bool ours_turn = (side == 0) == (round % 2 == 0);
      const auto began = Clock::now();
      const double cpu_began = cpu_ms();
      if (ours_turn) {
        closed.reset();
        auto reply = app.invoke("research_start", {{"request", {{"query", "energy storage"}, {"depth", "quick"}}}},
                                std::chrono::minutes(5));
        runtime::wait_idle();
        app.clear_events();
        std::lock_guard lock(mutex);
        if (!reply.ok || !closed) return std::fprintf(stderr, "%s\n", reply.json.c_str()), 1;
        ours.wall.push_back(std::chrono::duration<double, std::milli>(closed->first - began).count());
        ours.cpu.push_back(closed->second - cpu_began);
      } else {
        if (!curl_once(base + "/v1/responses")) return std::fprintf(stderr, "libcurl failed\n"), 1;
        reference.wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        reference.cpu.push_back(cpu_ms() - cpu_began);
      }
    }
  }
  std::printf("in process: ours %s; libcurl %s; ratio wall %.2f, cpu %.2f, %d rounds\n", ours.text().c_str(),
              reference.text().c_str(), median(ours.wall) / median(reference.wall),
              median(ours.cpu) / median(reference.cpu), rounds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "prepare" && argc > 3) return prepare(argv[2], std::strtoull(argv[3], nullptr, 10));
  std::shared_ptr<knowledge::KnowledgeStoreHandle> store;
  if (mode == "search" && argc > 3) {
    auto opened = knowledge::KnowledgeStore::open(argv[2]);
    if (!opened) return std::fprintf(stderr, "%s\n", opened.error().c_str()), 1;
    store = knowledge::share_store(std::move(*opened));
  } else if ((mode == "stream" && argc > 2) || (mode == "inproc" && argc > 3)) {
    auto opened = knowledge::KnowledgeStore::open(":memory:");
    if (!opened) return std::fprintf(stderr, "%s\n", opened.error().c_str()), 1;
    store = knowledge::share_store(std::move(*opened));
    auto settings = commands::research::research_settings();
    settings.xai = argv[2];
    commands::research::set_research_settings(settings);
  } else {
    std::fprintf(stderr, "usage: research_bench prepare DB N | search DB WORDS | stream BASE | inproc BASE ROUNDS\n");
    return 2;
  }
  // The timed runs write their activity entries and tool-use lines as in the application: an
  // in-memory store and a log folder of their own, removed at the end.
  std::shared_ptr<db::DatabaseHandle> database;
  std::optional<std::filesystem::path> log_folder;
  if (mode == "inproc") {
    auto opened = db::db_connect_memory();
    if (!opened) return std::fprintf(stderr, "%s\n", opened.error().c_str()), 1;
    database = std::make_shared<db::DatabaseHandle>(std::move(*opened));
    std::string folder = (std::filesystem::temp_directory_path() / "research-bench-log-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return std::fprintf(stderr, "no log folder\n"), 1;
    log_folder = folder;
    platform::set_tool_log_dir(folder);
  }
  struct RemoveFolder {
    std::optional<std::filesystem::path>& folder;
    ~RemoveFolder() {
      std::error_code error;
      if (folder) std::filesystem::remove_all(*folder, error);
    }
  } remove_log{log_folder};
  auto state = state::AppState::create();
  state->xai_api_key->set("bench-key");
  shell::AppBuilder builder;
  builder.handler(research_only);
  builder.on_setup([&](shell::AppHandle& app) -> std::expected<void, std::string> {
    app.manage(state);
    app.manage(store);
    if (database) app.manage(database);
    return {};
  });
  auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!built) return std::fprintf(stderr, "%s\n", built.error().c_str()), 1;
  auto& app = **built;
  // Events go to the listener alone, as the window hands each to its page and drops it.
  if (mode != "search") app.keep_events(false);
  if (mode == "inproc") return in_process(app, argv[2], std::max(1, std::atoi(argv[3])));
  if (mode == "stream") {
    // The measure ends with the last report_chunk: the step that closes the iteration follows it
    // at once, before the report is stored.
    app.set_event_listener([](std::string_view name, const std::string& payload) {
      if (name == "research:step" && payload.find("\"stepType\":\"completed\"") != std::string::npos) {
        std::fflush(stdout);
        std::_Exit(0);
      }
    });
  }
  shell::Reply reply;
  if (mode == "search") {
    reply = app.invoke("research_search", {{"query", argv[3]}}, std::chrono::minutes(1));
  } else {
    reply = app.invoke("research_start", {{"request", {{"query", "energy storage"}, {"depth", "quick"}}}},
                       std::chrono::minutes(5));
  }
  runtime::wait_idle();
  if (!reply.ok) return std::fprintf(stderr, "%s\n", reply.json.c_str()), 1;
  if (mode == "search") std::fwrite(reply.json.data(), 1, reply.json.size(), stdout);
  return 0;
}
