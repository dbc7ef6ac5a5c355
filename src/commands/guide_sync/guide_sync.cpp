#include "commands/guide_sync/guide_sync.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/logger.h"
#include "net/http_client.h"
#include "runtime/run_logged.h"
#include "runtime/task_pool.h"
#include "shell/plugins/atomic_file.h"
#include "trellion/sdk/error.h"

namespace kestrune::commands::guide_sync {
namespace {

namespace fs = std::filesystem;

std::uint64_t system_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::string status_text(int status) {
  const auto phrase = status >= 0 && status <= 0xffff
                          ? ::trellion::sdk::reason_phrase(static_cast<std::uint16_t>(status))
                          : std::nullopt;
  return std::to_string(status) + " " + std::string(phrase.value_or("<unknown status code>"));
}

}  // namespace

std::string guide_source() {
  if (const char* source = std::getenv("KESTRUNE_GUIDE_BASE_URL"); source && *source) return source;
  return std::string(kGuideSource);
}

fs::path guide_folder(const fs::path& data_dir) { return data_dir / ".kestrune" / "guide"; }

bool read_guide_meta(const fs::path& folder, std::uint64_t now) {
  std::ifstream in(folder / "meta.json", std::ios::binary);
  if (!in) return true;
  std::ostringstream text;
  text << in.rdbuf();
  const auto meta = nlohmann::json::parse(text.str(), nullptr, false);
  if (meta.is_discarded() || !meta.is_object()) return true;
  const auto last = meta.find("last_synced");
  if (last == meta.end() || !last->is_number_unsigned()) return true;
  const auto synced = last->get<std::uint64_t>();
  const auto age = now > synced ? now - synced : 0;
  return age > kFreshSeconds;
}

void sync_guides(const fs::path& folder, const GuideSyncOptions& options) {
  const auto log = base::logger_for(std::string(kLogTarget));
  const auto now = options.now ? options.now : system_now;
  if (!read_guide_meta(folder, now())) {
    log->info("[guide] Cache is fresh, skipping sync");
    return;
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    log->warn("[guide] Failed to create cache dir: {}", error.message());
    return;
  }
  const net::HttpClient client(net::ClientOptions{.timeout = std::chrono::seconds(10)});
  std::size_t stored = 0;
  for (const auto category : kCategories) {
    if (options.stop.stop_requested()) return;
    auto answer = client.open(
        net::Request{.url = options.source + "/" + std::string(category) + ".json", .stop = options.stop});
    if (!answer) {
      // A stopped run records nothing: the next start syncs again.
      if (options.stop.stop_requested()) return;
      log->warn("[guide] Fetch failed for {}: {}", category, answer.error().message);
      continue;
    }
    // The status first: a refusal's body is never read.
    if (answer->status() < 200 || answer->status() > 299) {
      log->warn("[guide] HTTP {} for {}", status_text(answer->status()), category);
      continue;
    }
    auto body = answer->read_all();
    if (!body) {
      if (options.stop.stop_requested()) return;
      log->warn("[guide] Failed to read response for {}: {}", category, body.error().message);
      continue;
    }
    // Replaced whole through a rename, so the guide tool never reads half a guide.
    if (!shell::plugins::write_file_atomically(folder / (std::string(category) + ".json"), *body)) {
      log->warn("[guide] Failed to write {}.json", category);
      continue;
    }
    ++stored;
  }
  if (stored == 0) {
    log->warn("[guide] Sync failed \u2014 all fetches errored. Will retry next startup.");
    return;
  }
  const nlohmann::json meta{{"count", stored}, {"last_synced", now()}};
  (void)shell::plugins::write_file_atomically(folder / "meta.json", meta.dump());
  log->info("[guide] Synced {}/{} categories", stored, kCategories.size());
}

GuideSyncRun::~GuideSyncRun() { stop(); }

void GuideSyncRun::stop() {
  stop_.request_stop();
  if (ended_.valid()) ended_.wait();
}

std::shared_ptr<GuideSyncRun> start_guide_sync(fs::path folder, std::string source) {
  std::shared_ptr<GuideSyncRun> run(new GuideSyncRun());
  std::promise<void> ended;
  run->ended_ = ended.get_future();
  runtime::spawn(
      [folder = std::move(folder), source = std::move(source), stop = run->stop_.get_token(),
       ended = std::move(ended)]() mutable {
        runtime::Task sync = [&] { sync_guides(folder, {.source = source, .stop = stop}); };
        runtime::run_logged(sync, "guide sync");
        // Last: the owner may return (and the process end) as soon as this is told.
        ended.set_value();
      },
      "guide sync");
  return run;
}

}  // namespace kestrune::commands::guide_sync
