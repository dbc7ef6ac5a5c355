#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "knowledge/session_log.h"
#include "knowledge/temp_folder.h"
#include "app/dispatch.h"
#include "shell/headless_shell.h"

namespace kestrune::app {
namespace {

std::unique_ptr<shell::HeadlessShell> make_shell() {
  shell::AppBuilder builder;
  builder.handler(invoke_handler);
  return std::move(*shell::HeadlessShell::build(std::move(builder), shell::ShellContext{}));
}

TEST(SessionLogCommands, ListAndReadThroughTheDispatch) {
  testing::TempFolder sandbox;
  auto logger = knowledge::SessionLogger::open_at(sandbox.path().string(), "s1", 1735689600);
  ASSERT_TRUE(logger.has_value());
  logger->log_session_start("grok", "/sandbox");
  logger->log_user_message("hello");
  auto shell = make_shell();

  auto listed = shell->invoke("list_session_logs", {{"sandboxPath", sandbox.path().string()}});
  ASSERT_TRUE(listed.ok) << listed.json;
  EXPECT_EQ(listed.json, R"(["session-s1-20250101-0000.jsonl"])");

  auto read = shell->invoke("get_session_logs", {{"sandboxPath", sandbox.path().string()}, {"sessionId", "s1"}});
  ASSERT_TRUE(read.ok) << read.json;
  const auto entries = nlohmann::json::parse(read.json);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["type"], "session_start");
  EXPECT_EQ(entries[0]["model"], "grok");
  EXPECT_FALSE(entries[0].contains("toolName"));
  EXPECT_EQ(entries[1]["userPrompt"], "hello");

  auto none = shell->invoke("get_session_logs", {{"sandboxPath", (sandbox.path() / "x").string()}, {"sessionId", "s1"}});
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.json, "[]");
}

TEST(SessionLogCommands, ArgumentFaultsNameTheCommandAndKey) {
  auto shell = make_shell();
  auto missing = shell->invoke("get_session_logs", {{"sandboxPath", "/tmp"}});
  ASSERT_FALSE(missing.ok);
  EXPECT_NE(missing.json.find("sessionId"), std::string::npos) << missing.json;
  EXPECT_NE(missing.json.find("get_session_logs"), std::string::npos) << missing.json;
  auto wrong_type = shell->invoke("list_session_logs", {{"sandboxPath", 5}});
  ASSERT_FALSE(wrong_type.ok);
  EXPECT_NE(wrong_type.json.find("sandboxPath"), std::string::npos) << wrong_type.json;
}

TEST(SessionLogCommands, UnlistableFolderIsAnError) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  testing::TempFolder sandbox;
  const auto folder = knowledge::session_log_folder(sandbox.path());
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::none);
  auto shell = make_shell();
  auto listed = shell->invoke("list_session_logs", {{"sandboxPath", sandbox.path().string()}});
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  ASSERT_FALSE(listed.ok);
  EXPECT_NE(listed.json.find("Failed to read log dir: "), std::string::npos);
}

}  // namespace
}  // namespace kestrune::app
