#pragma once
// A headless application answering the deep research and key commands over a temporary knowledge
// store, with OpenAI, Gemini and the maker's service aimed at one loopback fake and a clock the test
// drives: the runs' waits are kept and pass at once.

#include <chrono>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "commands/area_shell.h"
#include "commands/deep_research/deep_research_command_table.h"
#include "commands/deep_research/deep_research_settings.h"
#include "commands/keys/key_command_table.h"
#include "fakes/fake_server.h"
#include "knowledge/deep_research.h"
#include "knowledge/store.h"
#include "runtime/task_pool.h"
#include "support/temp_folder.h"

namespace kestrune::testing {

struct DrivenClock {
  std::mutex mutex;
  std::int64_t unix = 1'800'000'000;
  std::vector<std::chrono::milliseconds> waits;

  commands::deep_research::ResearchClock clock() {
    return {[this] {
              std::lock_guard lock(mutex);
              return unix;
            },
            [this](std::chrono::milliseconds wait, std::stop_token stop) {
              std::lock_guard lock(mutex);
              waits.push_back(wait);
              unix += std::chrono::duration_cast<std::chrono::seconds>(wait).count();
              return !stop.stop_requested();
            }};
  }
  std::vector<std::chrono::milliseconds> taken() {
    std::lock_guard lock(mutex);
    return waits;
  }
};

class DeepResearchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = knowledge::KnowledgeStore::open((folder_.path() / "knowledge.db").string());
    ASSERT_TRUE(opened) << opened.error();
    store_ = knowledge::share_store(std::move(*opened));
    auto store = store_;
    app_ = make_area_shell({commands::deep_research::kCommands, commands::keys::kCommands},
                           [store](shell::AppHandle& app) { app.manage(store); });
    saved_ = commands::deep_research::deep_research_settings();
    commands::deep_research::DeepResearchSettings settings;
    settings.openai = fake_.base_url();
    settings.gemini = fake_.base_url();
    settings.openai_max_polls = 5;
    settings.gemini_max_polls = 5;
    // Limits on a quiet stream: a test of one sets its own; these never cut a loaded machine's short.
    settings.gemini_stall = std::chrono::seconds(20);
    settings.managed_idle = std::chrono::seconds(30);
    settings.request_timeout = std::chrono::milliseconds(10'000);
    commands::deep_research::set_deep_research_settings(settings);
    commands::deep_research::set_research_clock(clock_.clock());
  }
  void TearDown() override {
    runtime::wait_idle();
    commands::deep_research::set_deep_research_settings(saved_);
    commands::deep_research::set_research_clock(commands::deep_research::system_research_clock());
  }

  nlohmann::json ok(std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    auto reply = app_.invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return nlohmann::json::parse(reply.json);
  }
  std::string refused(std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    auto reply = app_.invoke(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.json;
    return reply.ok ? "" : nlohmann::json::parse(reply.json).get<std::string>();
  }
  // Starts a task and waits until its run has ended.
  std::string start_and_finish(nlohmann::json request) {
    auto id = ok("deep_research_start", {{"request", std::move(request)}});
    runtime::wait_idle();
    return id.is_string() ? id.get<std::string>() : "";
  }
  knowledge::DeepResearchTask task(const std::string& id) {
    auto locked = store_->lock();
    auto found = knowledge::deep_research_get_task(*locked, id);
    EXPECT_TRUE(found) << found.error();
    return found ? *found : knowledge::DeepResearchTask{};
  }
  // The payloads of one event name, in order.
  std::vector<nlohmann::json> events(std::string_view name) const {
    std::vector<nlohmann::json> found;
    for (const auto& event : app_.shell->events())
      if (event.name == name) found.push_back(nlohmann::json::parse(event.payload_json));
    return found;
  }
  std::vector<std::string> log_entries() const {
    std::vector<std::string> lines;
    for (const auto& update : events("deep-research:update"))
      if (update["logEntry"].is_string()) lines.push_back(update["logEntry"]);
    return lines;
  }
  bool registered(const std::string& id) const {
    std::shared_lock lock(app_.state->deep_research_jobs->mutex);
    return app_.state->deep_research_jobs->entries.contains(id);
  }

  TempFolder folder_;
  fakes::FakeServer fake_;
  DrivenClock clock_;
  std::shared_ptr<knowledge::KnowledgeStoreHandle> store_;
  AreaShell app_;
  commands::deep_research::DeepResearchSettings saved_;
};

}  // namespace kestrune::testing
