#pragma once
// Arenas through the headless shell: real git in a temporary HOME (which holds the arenas
// folder), the engine in memory for the usage rows, and loopback fakes for the providers.
#include <gtest/gtest.h>

#include "commands/area_database_shell.h"
#include "commands/chat/chat_settings.h"
#include "commands/worktree/worktree_command_table.h"
#include "fakes/fake_server.h"
#include "fakes/xai_replies.h"
#include "runtime/task_pool.h"
#include "support/git_sandbox.h"

namespace kestrune::commands::worktree {

class ArenaTest : public testing::AreaDatabaseShell {
 protected:
  static void SetUpTestSuite() { open_area({kCommands}); }
  static void TearDownTestSuite() { close_area(); }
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
};

using fakes::xai_text;
using fakes::xai_tool_call;

}  // namespace kestrune::commands::worktree
