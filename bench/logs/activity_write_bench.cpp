// Filling the file-backed activity store through log_activity from several producers at once,
// beside the npm SDK writing the same rows with the same CREATE statements into a store of the
// same schema on the same engine (sdk_activity_writes.mjs). The rounds of the two alternate and
// the table grows round by round; after each round both stores must hold the same number of
// rows. Prints each side's rows per second (median, minimum, maximum) and the ratio of medians.
//
//   activity_write_bench [entries per round=400] [rounds=7] [producers=8] [sdk mode=each|bulk]
//
// "each": the SDK sends one statement per entry, one at a time (side by side its transactions
// conflict); "bulk": one FOR statement per 500 entries, the fastest the SDK fills this table.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/activity_log/activity_create.h"
#include "commands/activity_log/activity_writer.h"
#include "db/open.h"
#include "db/query.h"
#include "db/surreal/value.h"
#include "shell/headless_shell.h"

extern char** environ;

namespace {

using namespace kestrune;
using commands::activity_log::ActivityEntry;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

ActivityEntry entry_for(std::size_t i) {
  static const char* kSources[] = {"agent", "chat", "research", "mission", "ocr"};
  static const char* kCategories[] = {"message", "tool_call", "task_complete", "tool_error", "session_start",
                                      "api_error"};
  static const char* kTools[] = {"fetch_page", "run_shell", "brave_search", "generate_image"};
  static const char* kWords[] = {"request", "timeout", "completed", "started", "failed", "upload", "image",
                                 "query",   "agent",   "shell",     "page",    "model",  "answer"};
  const std::time_t when = 1735689600 + static_cast<std::time_t>(i);
  char ts[32];
  std::strftime(ts, sizeof ts, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&when));
  ActivityEntry entry;
  entry.ts = ts;
  entry.source = kSources[i % 5];
  entry.source_id = "s" + std::to_string(i % 200);
  entry.source_label = entry.source + " label";
  entry.level = i % 50 == 0 ? "error" : i % 7 == 0 ? "warn" : "info";
  entry.category = kCategories[i % 6];
  entry.summary = std::string(kWords[i % 13]) + " " + kWords[(i * 7) % 13] + " call " + std::to_string(i);
  entry.unique_key = "k" + std::to_string(i);
  entry.id = "activity:[" + entry.source + "," + entry.source_id + "," + entry.ts + "," + entry.unique_key + "]";
  if (i % 3 == 0) entry.tool = kTools[i % 4];
  if (i % 4 != 0) entry.cost = 0.001 * static_cast<double>(i % 97);
  return entry;
}

// The statement log_activity sends for one entry, and its values, for the SDK to send as is.
json sdk_row(const ActivityEntry& entry) {
  db::surreal::Object vars;
  commands::activity_log::bind_create_variables(entry, entry.unique_key, {}, vars);
  json plain = json::object();
  for (const auto& [name, value] : vars) {
    if (const auto* text = value.get_if<std::string>()) plain[name] = *text;
    else if (const auto* number = value.get_if<double>()) plain[name] = *number;
  }
  return {{"statement", commands::activity_log::create_statement(entry)}, {"vars", plain}};
}

class Baseline {
 public:
  Baseline(const std::string& store) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string script = std::string(KESTRUNE_BENCH_DIR) + "/sdk_activity_writes.mjs";
    std::string host = KESTRUNE_ENGINE_HOST_DIR;
    std::string url = "rocksdb:" + store;
    char* argv[] = {const_cast<char*>("node"), script.data(), host.data(), url.data(), nullptr};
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
Spread spread_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

std::uint64_t count_rows(db::DatabaseHandle& handle) {
  auto guard = handle.lock();
  auto rows = db::db_query(*guard->memory, "SELECT count() AS total FROM activity GROUP ALL;");
  if (!rows || rows->empty()) return 0;
  return (*rows)[0].value("total", std::uint64_t{0});
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t per_round = argc > 1 ? std::stoul(argv[1]) : 400;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 7;
  const int producers = argc > 3 ? std::stoi(argv[3]) : 8;
  const std::string mode = argc > 4 ? argv[4] : "each";

  const auto root = std::filesystem::temp_directory_path() / ("activity_write_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "ours");
  std::filesystem::create_directories(root / "sdk");
  // The SDK's store gets its schema from the application's own steps, then is handed over.
  {
    auto schema_only = db::db_open_embedded(root / "sdk");
    if (!schema_only) {
      std::cerr << schema_only.error() << "\n";
      return 1;
    }
  }
  auto database = db::db_open_embedded(root / "ours");
  if (!database) {
    std::cerr << database.error() << "\n";
    return 1;
  }
  auto handle = std::make_shared<db::DatabaseHandle>(std::move(*database));
  shell::AppBuilder builder;
  builder.on_setup([handle](shell::AppHandle& app) -> std::expected<void, std::string> {
    app.manage(handle);
    return {};
  });
  auto shell = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!shell) {
    std::cerr << shell.error() << "\n";
    return 1;
  }
  shell::AppHandle& app = (*shell)->app();
  Baseline sdk((root / "sdk" / db::kMemoryFile).string());
  const std::string rows_path = (root / "rows.json").string();

  std::vector<double> ours, theirs;
  std::size_t next_row = 0;
  for (int round = -1; round < rounds; ++round) {  // round -1 warms both up
    std::vector<ActivityEntry> entries;
    json rows = json::array();
    for (std::size_t i = 0; i < per_round; ++i) {
      entries.push_back(entry_for(next_row++));
      rows.push_back(sdk_row(entries.back()));
    }
    std::ofstream(rows_path) << rows.dump();

    std::atomic<std::size_t> taken{0};
    const auto started = Clock::now();
    std::vector<std::jthread> threads;
    for (int p = 0; p < producers; ++p) {
      threads.emplace_back([&] {
        for (std::size_t i; (i = taken.fetch_add(1)) < entries.size();) {
          commands::activity_log::log_activity(app, entries[i]);
        }
      });
    }
    threads.clear();
    const double our_rate = static_cast<double>(per_round) / std::chrono::duration<double>(Clock::now() - started).count();

    const json answer = sdk.ask(mode + " " + rows_path);
    const double their_rate = static_cast<double>(per_round) / (answer["ms"].get<double>() / 1000.0);
    const std::uint64_t our_count = count_rows(*handle), their_count = answer["total"].get<std::uint64_t>();
    if (our_count != their_count || our_count != next_row) {
      std::cerr << "round " << round << ": ours holds " << our_count << " rows, the SDK's " << their_count
                << ", written " << next_row << "\n";
      return 1;
    }
    std::fprintf(stderr, "round %d: %zu rows, ours %.0f rows/s, sdk %.0f rows/s\n", round, next_row, our_rate,
                 their_rate);
    if (round >= 0) {
      ours.push_back(our_rate);
      theirs.push_back(their_rate);
    }
  }
  const Spread a = spread_of(ours), b = spread_of(theirs);
  std::printf("log_activity into the file-backed store, %d producers, %zu entries a round, %d rounds, sdk mode %s\n",
              producers, per_round, rounds, mode.c_str());
  std::printf("  ours      median %8.0f rows/s  min %8.0f  max %8.0f\n", a.median, a.min, a.max);
  std::printf("  npm SDK   median %8.0f rows/s  min %8.0f  max %8.0f\n", b.median, b.min, b.max);
  std::printf("  ours / SDK (medians) %.3f\n", a.median / b.median);
  shell->reset();
  handle.reset();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
