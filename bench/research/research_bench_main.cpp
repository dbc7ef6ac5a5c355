// One research command as a whole process, for timing beside a reference program:
//   research_bench prepare DB N      fills a fresh knowledge store with N generated reports
//   research_bench search DB WORDS   research_search over it (20 hits)  vs  sqlite3 running the same MATCH
//   research_bench stream BASE       research_start against a streamed xAI stand-in at BASE, to its
//                                    last research:report_chunk          vs  curl -N reading the same stream
// The reply goes to standard output.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "commands/research/research_command_table.h"
#include "commands/research/research_run.h"
#include "knowledge/store.h"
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
    std::snprintf(created, sizeof created, "2026-01-%02llu T%02llu:%02llu:%02lluZ", 1 + (i / 86400) % 28,
                  (i / 3600) % 24, (i / 60) % 60, i % 60);
    std::string stamp(created);
    stamp.erase(stamp.find(' '), 1);
    statement->reset();
    if (!statement->bind_all("r" + std::to_string(i), "Energy question " + std::to_string(i), report_text(i), stamp))
      return 1;
    if (auto done = statement->run(); !done) return std::fprintf(stderr, "%s\n", done.error().c_str()), 1;
  }
  return store->conn().execute_batch("COMMIT;") ? 0 : 1;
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
  } else if (mode == "stream" && argc > 2) {
    auto opened = knowledge::KnowledgeStore::open(":memory:");
    if (!opened) return std::fprintf(stderr, "%s\n", opened.error().c_str()), 1;
    store = knowledge::share_store(std::move(*opened));
    auto settings = commands::research::research_settings();
    settings.xai = argv[2];
    commands::research::set_research_settings(settings);
  } else {
    std::fprintf(stderr, "usage: research_bench prepare DB N | search DB WORDS | stream BASE\n");
    return 2;
  }
  auto state = state::AppState::create();
  state->xai_api_key->set("bench-key");
  shell::AppBuilder builder;
  builder.handler(research_only);
  builder.on_setup([&](shell::AppHandle& app) -> std::expected<void, std::string> {
    app.manage(state);
    app.manage(store);
    return {};
  });
  auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!built) return std::fprintf(stderr, "%s\n", built.error().c_str()), 1;
  auto& app = **built;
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
