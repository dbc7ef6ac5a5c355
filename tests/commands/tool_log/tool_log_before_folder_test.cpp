// Its own executable: the tool-log folder is set at most once per process.
#include <gtest/gtest.h>

#include "commands/account_shell.h"
#include "commands/tool_log/tool_log_writer.h"
#include "db/open.h"
#include "db/query.h"
#include "db/support/log_capture.h"
#include "platform/tool_log_dir.h"
#include "runtime/task_pool.h"
#include "support/temp_folder.h"

namespace kestrune::commands::tool_log {
namespace {

TEST(ToolLogBeforeItsFolder, DropsTheLineWithAWarningButKeepsTheActivityEntry) {
  auto database = db::db_connect_memory();
  ASSERT_TRUE(database) << database.error();
  // Shared with the app, so the test can query the same in-memory database the logger writes to.
  auto handle = std::make_shared<db::DatabaseHandle>(std::move(*database));
  auto app = kestrune::testing::make_account_shell([&](shell::AppHandle& a) { a.manage(handle); });
  kestrune::testing::TempFolder first, second;

  db::testing::LogCapture log;
  ToolLogEntry entry;
  entry.ts = "2025-03-01T10:00:00Z";
  entry.tool = "generate_video";
  entry.source = "video";
  entry.status = "ok";
  entry.duration_ms = 5;
  entry.input_summary = "a cat";
  log_tool_use(entry, app.shell->app());
  // Waits for the task pool to finish, or the checks below could run before the entry is handled.
  runtime::wait_idle();
  EXPECT_TRUE(log.contains("[tool_log] not initialized, dropping entry for generate_video"));
  {
    // The block frees the lock before the next log_tool_use, which needs the same database.
    // Holding it across wait_idle could block both sides.
    auto guard = handle->lock();
    auto rows = db::db_query(*guard->memory, "SELECT summary FROM activity;");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    // The entry sets no route, and the summary then reads "direct".
    EXPECT_EQ((*rows)[0]["summary"], "generate_video via direct (5ms)");
  }

  platform::set_tool_log_dir(first.str());
  platform::set_tool_log_dir(second.str());  // no effect
  log_tool_use(entry, app.shell->app());
  runtime::wait_idle();
  // The first folder set stays in force, so the second log line lands there and the other folder
  // gets no logs directory.
  EXPECT_TRUE(std::filesystem::exists(first.path() / "logs" / "tool-use.jsonl"));
  EXPECT_FALSE(std::filesystem::exists(second.path() / "logs"));
}

}  // namespace
}  // namespace kestrune::commands::tool_log
