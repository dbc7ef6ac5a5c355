#pragma once
// Arenas through the headless shell: real git in a temporary HOME (which holds the arenas
// folder), the engine in memory for the usage rows, and loopback fakes for the providers.
#include <gtest/gtest.h>

#include "commands/area_shell.h"
#include "commands/worktree/worktree_command_table.h"
#include "commands/chat/chat_settings.h"
#include "commands/usage/usage_store.h"
#include "db/open.h"
#include "db/query.h"
#include "fakes/fake_server.h"
#include "runtime/task_pool.h"
#include "support/git_sandbox.h"

namespace kestrune::commands::worktree {

class ArenaTest : public ::testing::Test {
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
    rows("DELETE usage;");
    app_->shell->clear_events();
    auto& state = *app_->state;
    state.xai_api_key->set("xai-key");
    state.openai_api_key->set("openai-key");
    state.anthropic_api_key->set("anthropic-key");
    state.use_trellion->set(false);
    chat::ChatSettings settings;
    settings.xai_base_url = xai_.base_url();
    settings.openai_base_url = openai_.base_url();
    settings.anthropic_base_url = anthropic_.base_url();
    chat::set_chat_settings(settings);
    box.env().set("SHELL", "/bin/sh");
  }
  void TearDown() override {
    runtime::wait_idle();
    chat::set_chat_settings(chat::ChatSettings{});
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
    consent_to_unconfined(command, args);
    auto reply = app_->invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return reply.ok ? nlohmann::json::parse(reply.json) : nlohmann::json();
  }
  // Where bubblewrap cannot run here, these arenas are made with the user's consent to run
  // their agents unconfined; the consent itself is tested on its own.
  static void consent_to_unconfined(std::string_view command, nlohmann::json& args) {
    if (command == "wt_create_arena" && args.contains("request") && args["request"].is_object() &&
        !args["request"].contains("allowUnconfined")) {
      args["request"]["allowUnconfined"] = true;
    }
  }
  std::string failure(std::string_view command, nlohmann::json args) {
    consent_to_unconfined(command, args);
    auto reply = app_->invoke(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << ": " << reply.json;
    auto error = nlohmann::json::parse(reply.json, nullptr, false);
    return error.is_string() ? error.get<std::string>() : reply.json;
  }
  // The payloads of "worktree-event" so far, in order.
  std::vector<nlohmann::json> events() const {
    std::vector<nlohmann::json> out;
    for (const auto& event : app_->shell->events()) {
      if (event.name == "worktree-event") out.push_back(nlohmann::json::parse(event.payload_json));
    }
    return out;
  }
  std::vector<std::string> event_types() const {
    std::vector<std::string> out;
    for (const auto& event : events()) out.push_back(event["type"]);
    return out;
  }

  testing::GitSandbox box;
  fakes::FakeServer xai_;
  fakes::FakeServer openai_;
  fakes::FakeServer anthropic_;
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

}  // namespace kestrune::commands::worktree
