// The guide sync against a loopback guide source: freshness on a driven clock, the files and
// `meta.json` it writes, the "[guide] " lines of each failure, and its stop by its owner.
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "commands/guide_sync/guide_sync.h"
#include "fakes/fake_server.h"
#include "runtime/task_pool.h"
#include "support/temp_folder.h"

namespace kestrune::commands::guide_sync {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kNow = 1'800'000'000;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class GuideSync : public ::testing::Test {
 protected:
  void SetUp() override {
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    spdlog::drop(std::string(kLogTarget));
    auto logger = std::make_shared<spdlog::logger>(std::string(kLogTarget), sink_);
    logger->set_level(spdlog::level::info);
    logger->set_pattern("%l %v");
    spdlog::register_logger(logger);
  }
  void TearDown() override { spdlog::drop(std::string(kLogTarget)); }

  void run(const fs::path& folder, const std::string& source) {
    sync_guides(folder, GuideSyncOptions{.source = source, .now = [] { return kNow; }});
  }
  std::vector<std::string> lines() {
    auto lines = sink_->last_formatted();
    for (auto& line : lines)
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return lines;
  }
  void meta(const std::string& text) { folder_.write(".kestrune/guide/meta.json", text); }
  fs::path guide() const { return guide_folder(folder_.path()); }

  testing::TempFolder folder_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

TEST_F(GuideSync, FreshnessOfTheRecord) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"{}", true},
      {"[1]", true},
      {"not json", true},
      {R"({"last_synced":"1800000000"})", true},
      {R"({"last_synced":-1})", true},
      {R"({"last_synced":1799999999.5})", true},
      {R"({"last_synced":null})", true},
      {R"({"count":3,"last_synced":1799913600})", false},  // 86,400 s: still fresh
      {R"({"last_synced":1799913599})", true},             // 86,401 s: stale
      {R"({"last_synced":1900000000})", false},            // later than now
  };
  for (const auto& [text, needed] : cases) {
    if (text.empty())
      fs::remove(guide() / "meta.json");
    else
      meta(text);
    EXPECT_EQ(read_guide_meta(guide(), kNow), needed) << text;
  }
  fakes::FakeServer source;
  meta(R"({"last_synced":1799913600})");
  run(guide(), source.base_url() + "/api/guide");
  EXPECT_TRUE(source.requests().empty());
  EXPECT_EQ(lines(), std::vector<std::string>{"info [guide] Cache is fresh, skipping sync"});
}

TEST_F(GuideSync, StoresEveryAnsweredCategoryAndRecordsTheRun) {
  fakes::FakeServer source;
  for (const auto category : kCategories)
    source.on("GET", "/api/guide/" + std::string(category) + ".json",
              fakes::Reply::json(200, R"({"category":")" + std::string(category) + R"("})"));
  source.on("GET", "/api/guide/graph.json", fakes::Reply::json(404, R"({"error":"missing"})"));
  source.on("GET", "/api/guide/code.json", fakes::Reply::text(200, "<html>not json</html>", "text/html"));
  folder_.write(".kestrune/guide/graph.json", "older graph");
  meta(R"({"count":11,"last_synced":1799913599})");

  run(guide(), source.base_url() + "/api/guide");
  EXPECT_EQ(lines(), (std::vector<std::string>{"warning [guide] HTTP 404 Not Found for graph",
                                               "info [guide] Synced 10/11 categories"}));
  EXPECT_EQ(read(guide() / "graph.json"), "older graph");
  EXPECT_EQ(read(guide() / "code.json"), "<html>not json</html>");
  EXPECT_EQ(read(guide() / "file-ops.json"), R"({"category":"file-ops"})");
  EXPECT_EQ(read(guide() / "meta.json"), R"({"count":10,"last_synced":1800000000})");
  EXPECT_EQ(source.requests().size(), 11u);
  EXPECT_EQ(source.requests().front().path, "/api/guide/index.json");
  for (const auto& entry : fs::directory_iterator(guide()))  // nothing half-written is left behind
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Bodies sent half and then cut: a refusal is told by its status, an answer by its failed read;
// neither is taken for a request that was never answered, and neither leaves a file.
TEST_F(GuideSync, ABodyCutShortIsReportedAfterItsStatus) {
  fakes::FakeServer source;
  for (const auto category : kCategories)
    source.on("GET", "/api/guide/" + std::string(category) + ".json", fakes::Reply::json(200, "{}"));
  source.on("GET", "/api/guide/batch.json", fakes::Reply::json(502, R"({"error":"upstream went away"})").cut());
  source.on("GET", "/api/guide/memory.json", fakes::Reply::json(200, R"({"category":"memory","cut":true})").cut());
  folder_.write(".kestrune/guide/memory.json", "older memory");

  run(guide(), source.base_url() + "/api/guide");
  const auto logged = lines();
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0], "warning [guide] HTTP 502 Bad Gateway for batch");
  EXPECT_TRUE(logged[1].starts_with("warning [guide] Failed to read response for memory: ")) << logged[1];
  EXPECT_EQ(logged[2], "info [guide] Synced 9/11 categories");
  EXPECT_EQ(read(guide() / "memory.json"), "older memory");
  EXPECT_FALSE(fs::exists(guide() / "batch.json"));
}

TEST_F(GuideSync, FailuresAreLoggedAndLeaveTheRecord) {
  std::string unreachable;
  {
    fakes::FakeServer gone;
    unreachable = gone.base_url() + "/api/guide";
  }
  meta(R"({"last_synced":5})");
  run(guide(), unreachable);
  const auto logged = lines();
  ASSERT_EQ(logged.size(), 12u);
  EXPECT_TRUE(logged[0].starts_with("warning [guide] Fetch failed for index: ")) << logged[0];
  EXPECT_TRUE(logged[10].starts_with("warning [guide] Fetch failed for tasks: ")) << logged[10];
  EXPECT_EQ(logged[11], "warning [guide] Sync failed \u2014 all fetches errored. Will retry next startup.");
  EXPECT_EQ(read(guide() / "meta.json"), R"({"last_synced":5})");

  testing::TempFolder blocked;
  blocked.write("data/.kestrune", "a file where the folder goes");
  fakes::FakeServer source;
  sink_->last_formatted();
  run(guide_folder(blocked.path() / "data"), source.base_url() + "/api/guide");
  EXPECT_TRUE(source.requests().empty());
  const auto after = lines();
  ASSERT_FALSE(after.empty());
  EXPECT_TRUE(after.back().starts_with("warning [guide] Failed to create cache dir: ")) << after.back();
}

// The source holds its first answer until the sync's owner is gone: dropping the owner must cut
// the request short and wait for the task, which then sends, writes and logs nothing more. A
// sync left running would go on once the answer comes and fetch every category.
TEST_F(GuideSync, DroppingItsOwnerEndsTheSyncBeforeItReturns) {
  std::mutex mutex;
  std::condition_variable changed;
  bool dropped = false;
  fakes::FakeServer source;
  for (const auto category : kCategories)
    source.on("GET", "/api/guide/" + std::string(category) + ".json", fakes::Reply::json(200, "{}"));
  auto held = fakes::Reply::stream({"{", "}"}, "application/json");
  (*held.pieces)[1].gate = [&] {
    std::unique_lock lock(mutex);
    // Bounded only so that an owner that waits without stopping fails the test instead of hanging it.
    changed.wait_for(lock, std::chrono::seconds(30), [&] { return dropped; });
  };
  source.on("GET", "/api/guide/index.json", held);

  auto sync = start_guide_sync(guide(), source.base_url() + "/api/guide");
  ASSERT_TRUE(source.wait_for_requests(1, std::chrono::seconds(30)));
  sync.reset();
  {
    std::lock_guard lock(mutex);
    dropped = true;
  }
  changed.notify_all();
  runtime::wait_idle();

  EXPECT_EQ(source.requests().size(), 1u);
  EXPECT_FALSE(fs::exists(guide() / "index.json"));
  EXPECT_FALSE(fs::exists(guide() / "meta.json"));
  EXPECT_EQ(lines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrune::commands::guide_sync
