#pragma once
// Missions through the headless shell: a temporary HOME holding the missions folder, the engine
// in memory for the usage and activity rows, loopback fakes for xAI and Brave, and a scripted
// agent loop for the runs whose timing a test must hold in its hands.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "commands/area_shell.h"
#include "commands/chat/chat_settings.h"
#include "commands/mission_control/mission_control_command_table.h"
#include "commands/mission_control/mission_models.h"
#include "commands/usage/usage_store.h"
#include "commands/web_search/web_search_endpoints.h"
#include "db/open.h"
#include "db/query.h"
#include "fakes/fake_server.h"
#include "runtime/task_pool.h"
#include "support/git_sandbox.h"

namespace kestrune::commands::mission_control {

class MissionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto database = db::db_connect_memory();
    ASSERT_TRUE(database) << database.error();
    handle_ = std::make_shared<db::DatabaseHandle>(std::move(*database));
    ASSERT_TRUE(db::set_global_db(handle_));
    app_ = new testing::AreaShell(
        testing::make_area_shell({kCommands}, [](shell::AppHandle& app) { app.manage(handle_); }));
    usage::set_usage_app_handle(app_->shell->app_ptr());
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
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

  static nlohmann::json rows(std::string_view statement) {
    runtime::wait_idle();
    handle_->background_writes().wait();
    auto guard = handle_->lock();
    auto found = db::db_query(*guard->memory, statement);
    EXPECT_TRUE(found) << found.error();
    return found ? nlohmann::json(*found) : nlohmann::json::array();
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
  static inline std::shared_ptr<db::DatabaseHandle> handle_;
  static inline testing::AreaShell* app_ = nullptr;
};

// An xAI Responses reply that calls one tool.
inline fakes::Reply xai_tool_call(std::string_view call_id, std::string_view name, const nlohmann::json& args) {
  return fakes::Reply::json(
      200, nlohmann::json{{"output",
                           {{{"type", "function_call"}, {"call_id", call_id}, {"name", name}, {"arguments", args.dump()}}}},
                          {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}}}}
               .dump());
}

// An xAI Responses reply with a final text.
inline fakes::Reply xai_text(std::string_view text, int input = 10, int output = 5) {
  return fakes::Reply::json(
      200, nlohmann::json{{"output",
                           {{{"type", "message"}, {"content", {{{"type", "output_text"}, {"text", text}}}}}}},
                          {"usage", {{"prompt_tokens", input}, {"completion_tokens", output}}}}
               .dump());
}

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
