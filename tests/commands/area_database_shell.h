#pragma once
// A suite's application that knows only some areas' commands, over the real engine in memory:
// one store per suite, set as the process-wide store and managed by the shell, with the usage
// writers pointed at the application.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "commands/area_shell.h"
#include "commands/usage/usage_store.h"
#include "db/open.h"
#include "db/query.h"
#include "runtime/task_pool.h"

namespace kestrune::testing {

class AreaDatabaseShell : public ::testing::Test {
 protected:
  // For a suite's SetUpTestSuite and TearDownTestSuite.
  static void open_area(std::vector<std::span<const shell::CommandEntry>> areas) {
    auto database = db::db_connect_memory();
    ASSERT_TRUE(database) << database.error();
    handle_ = std::make_shared<db::DatabaseHandle>(std::move(*database));
    ASSERT_TRUE(db::set_global_db(handle_));
    app_ = new AreaShell(make_area_shell(std::move(areas), [](shell::AppHandle& app) { app.manage(handle_); }));
    commands::usage::set_usage_app_handle(app_->shell->app_ptr());
  }
  static void close_area() {
    delete app_;
    app_ = nullptr;
  }

  // Rows of a statement on the memory client, once the task pool and the background writes are idle.
  static nlohmann::json rows(std::string_view statement) {
    runtime::wait_idle();
    handle_->background_writes().wait();
    auto guard = handle_->lock();
    auto found = db::db_query(*guard->memory, statement);
    EXPECT_TRUE(found) << found.error();
    return found ? nlohmann::json(*found) : nlohmann::json::array();
  }

  static inline std::shared_ptr<db::DatabaseHandle> handle_;
  static inline AreaShell* app_ = nullptr;
};

}  // namespace kestrune::testing
