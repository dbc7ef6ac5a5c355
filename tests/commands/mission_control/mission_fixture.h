#pragma once
// Missions through the headless shell: a temporary HOME holding the missions folder, the engine
// in memory for the usage and activity rows, loopback fakes for xAI and Brave, and a scripted
// agent loop for the runs whose timing a test must hold in its hands.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "commands/area_database_shell.h"
#include "commands/chat/chat_settings.h"
#include "commands/mission_control/mission_control_command_table.h"
#include "commands/mission_control/mission_models.h"
#include "commands/web_search/web_search_endpoints.h"
#include "fakes/fake_server.h"
#include "fakes/xai_replies.h"
#include "runtime/task_pool.h"
#include "support/git_sandbox.h"

namespace kestrune::commands::mission_control {

class MissionTest : public testing::AreaDatabaseShell {
 protected:
  static void SetUpTestSuite() { open_area({kCommands}); }
  static void TearDownTestSuite() { close_area(); }
  void SetUp() override {
    rows("DELETE usage; DELETE activity;");
    app_->shell->clear_events();
    auto& state = *app_->state;
    state.xai_api_key->set("xai-key");
    state.anthropic_api_key->set(std::nullopt);
    state.openai_api_key->set(std::nullopt);
    state.tai_api_key->set(std::nullopt);
    state.brave_search_api_key->set(std::nullopt);
    state.use_trellion->set(false);
    chat::ChatSettings settings;
    settings.xai_base_url = xai_.base_url();
    chat::set_chat_settings(settings);
    web_search::Endpoints endpoints;
    endpoints.brave = brave_.base_url();
    web_search::set_endpoints(endpoints);
    box.env().set("SHELL", "/bin/sh");
  }
  void TearDown() override {
    runtime::wait_idle();
    set_agent_loop({});
    chat::set_chat_settings(chat::ChatSettings{});
    web_search::set_endpoints(web_search::Endpoints{});
  }

  nlohmann::json ok(std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    auto reply = app_->invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return reply.ok ? nlohmann::json::parse(reply.json) : nlohmann::json();
  }
  std::string failure(std::string_view command, nlohmann::json args) {
    auto reply = app_->invoke(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << ": " << reply.json;
    auto error = nlohmann::json::parse(reply.json, nullptr, false);
    return error.is_string() ? error.get<std::string>() : reply.json;
  }
  // The payloads of "mission-control-event" so far, in order.
  std::vector<nlohmann::json> events() const {
    std::vector<nlohmann::json> out;
    for (const auto& event : app_->shell->events()) {
      if (event.name == "mission-control-event") out.push_back(nlohmann::json::parse(event.payload_json));
    }
    return out;
  }
  // "task_started:a", "progress", "mission_completed", … in order.
  std::vector<std::string> event_kinds() const {
    std::vector<std::string> out;
    for (const auto& event : events()) {
      std::string kind = event["type"];
      if (event.contains("taskId")) kind += ":" + event["taskId"].get<std::string>();
      out.push_back(kind);
    }
    return out;
  }

  testing::GitSandbox box;
  fakes::FakeServer xai_;
  fakes::FakeServer brave_;
};

using fakes::xai_text;
using fakes::xai_tool_call;

// A door the scripted workers wait at until the test opens it (or their run is stopped).
class Gate {
 public:
  void wait(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, stop, [&] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool wait_for_waiters(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return waiting_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  int waiting_ = 0;
  bool open_ = false;
};

}  // namespace kestrune::commands::mission_control
