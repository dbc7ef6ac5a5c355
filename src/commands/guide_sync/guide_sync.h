#pragma once
// The guide cache the agent's guide tool reads: once per start, when the cache is missing or
// older than a day, every guide category is fetched from the guide source into its own file,
// and `meta.json` records when. Reports only through the log ("[guide] " lines).

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace kestrune::commands::guide_sync {

inline constexpr std::string_view kLogTarget = "kestrune_lib::commands::guide_sync";
// The maker's guide source; KESTRUNE_GUIDE_BASE_URL replaces it.
inline constexpr std::string_view kGuideSource = "https://api.trellion.ai/api/guide";
inline constexpr std::uint64_t kFreshSeconds = 86'400;
inline constexpr std::array<std::string_view, 11> kCategories = {
    "index", "file-ops", "code", "graph", "collections", "batch", "trading", "image-gen", "browser", "memory", "tasks"};

struct GuideSyncOptions {
  std::string source = std::string(kGuideSource);  // "{source}/{category}.json"
  // Unix seconds; a clock before 1970 reads 0.
  std::function<std::uint64_t()> now;
  // Once stopped, the sync sends nothing more, cuts the request in flight short, and ends
  // without logging or recording anything further.
  std::stop_token stop;
};

// The source of the environment's setting, or the built-in one.
std::string guide_source();
// The guide folder of a data folder: "{data}/.kestrune/guide".
std::filesystem::path guide_folder(const std::filesystem::path& data_dir);

// True when a sync is needed: `meta.json` missing or unreadable, or its `last_synced` no
// non-negative integer or more than a day old.
bool read_guide_meta(const std::filesystem::path& folder, std::uint64_t now);
void sync_guides(const std::filesystem::path& folder, const GuideSyncOptions& options = {});

class GuideSyncRun;
// Starts `sync_guides` on the worker pool, from `source`.
std::shared_ptr<GuideSyncRun> start_guide_sync(std::filesystem::path folder, std::string source = guide_source());

// A sync started in the background. Start-up does not wait for it, but its owner does at the
// end: stop() (or dropping it) cuts the sync short and returns once the task has ended, so the
// task never outlives what it uses (the HTTP client's state and the log at exit, the folder).
class GuideSyncRun {
 public:
  GuideSyncRun(const GuideSyncRun&) = delete;
  GuideSyncRun& operator=(const GuideSyncRun&) = delete;
  ~GuideSyncRun();

  void stop();

 private:
  friend std::shared_ptr<GuideSyncRun> start_guide_sync(std::filesystem::path, std::string);
  GuideSyncRun() = default;

  std::stop_source stop_;
  std::future<void> ended_;
};

}  // namespace kestrune::commands::guide_sync
