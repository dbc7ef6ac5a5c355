#pragma once
// A test suite's application over the real engine in memory: one store per process, set as the
// process-wide store (the usage writers need it), managed by a headless shell with the real
// dispatch. Calls answer parsed JSON; errors answer their text.

#include <gtest/gtest.h>

#include <memory>

#include "commands/account_shell.h"
#include "commands/usage/usage_store.h"
#include "db/open.h"
#include "db/query.h"

namespace kestrune::testing {

class DatabaseShell : public ::testing::Test {
 protected:
  // `extra` manages further states in the set-up hook.
  static void open_shared(std::function<void(shell::AppHandle&)> extra = {}) {
    auto database = db::db_connect_memory();
    ASSERT_TRUE(database) << database.error();
    handle_ = std::make_shared<db::DatabaseHandle>(std::move(*database));
    ASSERT_TRUE(db::set_global_db(handle_));
    app_ = new AccountShell(make_account_shell([extra](shell::AppHandle& app) {
      app.manage(handle_);
      if (extra) extra(app);
    }));
    commands::usage::set_usage_app_handle(app_->shell->app_ptr());
  }
  static void SetUpTestSuite() { open_shared(); }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }

  static nlohmann::json ok(std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    auto reply = app_->invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return reply.ok ? nlohmann::json::parse(reply.json) : nlohmann::json();
  }
  static std::string error(std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    auto reply = app_->invoke(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << ": " << reply.json;
    return reply.ok ? std::string() : nlohmann::json::parse(reply.json).get<std::string>();
  }
  // Rows of a statement on the memory client.
  static nlohmann::json memory_rows(std::string_view statement, db::Bindings bindings = {}) {
    auto guard = handle_->lock();
    auto found = db::db_query_bound(*guard->memory, statement, std::move(bindings));
    EXPECT_TRUE(found) << found.error();
    return found ? nlohmann::json(*found) : nlohmann::json::array();
  }

  static inline std::shared_ptr<db::DatabaseHandle> handle_;
  static inline AccountShell* app_ = nullptr;
};

}  // namespace kestrune::testing
