#pragma once
// One in-memory store and one headless application for a whole suite; each test starts from an
// empty activity table.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "commands/account_shell.h"
#include "commands/activity_log/activity_writer.h"
#include "db/open.h"
#include "db/query.h"

namespace kestrune::commands::activity_log::testing {

class ActivityStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto database = db::db_connect_memory();
    ASSERT_TRUE(database) << database.error();
    handle_ = std::make_shared<db::DatabaseHandle>(std::move(*database));
    app_ = new kestrune::testing::AccountShell(
        kestrune::testing::make_account_shell([](shell::AppHandle& app) { app.manage(handle_); }));
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
    handle_.reset();
  }
  void SetUp() override {
    rows("DELETE activity; DELETE alert;");
    app_->shell->clear_events();
  }

  static nlohmann::json rows(std::string_view statement) {
    auto guard = handle_->lock();
    auto found = db::db_query(*guard->memory, statement);
    EXPECT_TRUE(found) << found.error();
    return found ? nlohmann::json(*found) : nlohmann::json::array();
  }

  // An entry of that source and source id stamped `ts`, whose id names its stored key.
  static ActivityEntry entry_at(const std::string& source, const std::string& source_id, const std::string& ts,
                                const std::string& summary = "something happened") {
    ActivityEntry entry = activity_entry_info(source, source_id, source + " label", "task_complete", summary);
    entry.ts = ts;
    entry.id = "activity:[" + source + "," + source_id + "," + ts + "," + entry.unique_key + "]";
    return entry;
  }
  static void store(const ActivityEntry& entry) { log_activity(app(), entry); }

  static shell::AppHandle& app() { return app_->shell->app(); }
  static shell::Reply invoke(std::string_view command, nlohmann::json payload = nlohmann::json::object()) {
    return app_->invoke(command, std::move(payload));
  }
  // The answer of a call that must succeed.
  static nlohmann::json answer(std::string_view command, nlohmann::json payload = nlohmann::json::object()) {
    auto reply = invoke(command, std::move(payload));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return nlohmann::json::parse(reply.json);
  }
  // The error text of a call that must fail.
  static std::string failure(std::string_view command, nlohmann::json payload) {
    auto reply = invoke(command, std::move(payload));
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.json;
    auto parsed = nlohmann::json::parse(reply.json);
    return parsed.is_string() ? parsed.get<std::string>() : reply.json;
  }

  static inline std::shared_ptr<db::DatabaseHandle> handle_;
  static inline kestrune::testing::AccountShell* app_ = nullptr;
};

}  // namespace kestrune::commands::activity_log::testing
