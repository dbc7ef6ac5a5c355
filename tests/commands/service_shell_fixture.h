#pragma once
// Commands that call the maker's service or a provider, through a headless shell: the engine in
// memory for the usage rows, one loopback fake standing in for the maker's service and the
// providers. `MakeShell` chooses which commands the shell answers.
#include <gtest/gtest.h>

#include <functional>

#include "commands/account_shell.h"
#include "commands/usage/usage_store.h"
#include "db/open.h"
#include "db/query.h"
#include "fakes/fake_server.h"
#include "runtime/task_pool.h"
#include "trellion/sdk/net_transport.h"

namespace kestrune::testing {

template <AccountShell (*MakeShell)(std::function<void(shell::AppHandle&)>)>
class ServiceShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto database = db::db_connect_memory();
    ASSERT_TRUE(database) << database.error();
    handle_ = std::make_shared<db::DatabaseHandle>(std::move(*database));
    ASSERT_TRUE(db::set_global_db(handle_));
    app_ = new AccountShell(MakeShell([](shell::AppHandle& app) { app.manage(handle_); }));
    commands::usage::set_usage_app_handle(app_->shell->app_ptr());
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  void SetUp() override {
    rows("DELETE usage;");
    auto& state = *app_->state;
    for (auto* slot : {&state.xai_api_key, &state.gemini_api_key, &state.openai_api_key}) (*slot)->set(std::nullopt);
    state.use_trellion->set(false);
    state.trellion_client->set(nullptr);
  }
  void TearDown() override {
    runtime::wait_idle();  // kept-alive connections close before the fake goes
    app_->state->trellion_client->set(nullptr);
  }

  // Managed mode on, with a service client aimed at the fake.
  void use_managed_service() {
    ::trellion::sdk::ClientConfig config;
    config.api_key = "tai-key";
    config.base_url = fake_.base_url();
    ::trellion::sdk::ClientHooks hooks;
    hooks.write_line = [](std::string_view) {};
    hooks.wait = [](std::chrono::milliseconds) {};
    auto client = ::trellion::sdk::make_trellion_client(config, hooks);
    ASSERT_TRUE(client);
    app_->state->tai_api_key->set("tai-key");
    app_->state->use_trellion->set(true);
    app_->state->trellion_client->set(std::make_shared<const ::trellion::sdk::TrellionClient>(std::move(*client)));
  }

  static nlohmann::json rows(std::string_view statement) {
    runtime::wait_idle();
    handle_->background_writes().wait();
    auto guard = handle_->lock();
    auto found = db::db_query(*guard->memory, statement);
    EXPECT_TRUE(found) << found.error();
    return found ? nlohmann::json(*found) : nlohmann::json::array();
  }
  static shell::Reply invoke(std::string_view command, nlohmann::json request) {
    return app_->invoke(command, {{"request", std::move(request)}});
  }
  static std::string failure(std::string_view command, nlohmann::json request) {
    auto reply = invoke(command, std::move(request));
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.json;
    auto parsed = nlohmann::json::parse(reply.json);
    return parsed.is_string() ? parsed.get<std::string>() : reply.json;
  }
  nlohmann::json sent_body(std::string_view path, std::size_t index = 0) const {
    auto sent = fake_.requests_to("POST", path);
    EXPECT_GT(sent.size(), index) << path;
    return sent.size() > index ? nlohmann::json::parse(sent[index].body) : nlohmann::json();
  }

  fakes::FakeServer fake_;
  static inline std::shared_ptr<db::DatabaseHandle> handle_;
  static inline AccountShell* app_ = nullptr;
};

}  // namespace kestrune::testing
