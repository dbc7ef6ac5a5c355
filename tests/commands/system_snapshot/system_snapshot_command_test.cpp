#include <gtest/gtest.h>

#include "app/command_table.h"
#include "app/dispatch.h"
#include "shell/headless_shell.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::app {
namespace {

std::unique_ptr<shell::HeadlessShell> make_shell() {
  shell::AppBuilder builder;
  builder.handler(invoke_handler);
  return std::move(*shell::HeadlessShell::build(std::move(builder), shell::ShellContext{}));
}

TEST(GenerateSystemSnapshotCommand, IsAsynchronousInTheTable) {
  const CommandEntry* entry = find_command("generate_system_snapshot");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind, Kind::Async);
}

TEST(GenerateSystemSnapshotCommand, AnswersTheReportAndItsToolCount) {
  testing::TempFolder bin;
  bin.script("git", "echo 'git version 2.39.2'");
  testing::ScopedEnv env;
  env.set("PATH", bin.str()).set("SHELL", "/bin/bash");
  auto shell = make_shell();

  // The command takes no arguments, so any payload is accepted.
  for (const nlohmann::json& payload : {nlohmann::json::object(), nlohmann::json::array({1}), nlohmann::json()}) {
    SCOPED_TRACE(payload.dump());
    shell::Reply reply = shell->invoke("generate_system_snapshot", payload);
    ASSERT_TRUE(reply.ok) << reply.json;
    ASSERT_TRUE(reply.json.starts_with("{\"markdown\":\"## System Environment Snapshot\\n\\n")) << reply.json;
    ASSERT_TRUE(reply.json.ends_with(",\"toolCount\":1}")) << reply.json;
    const auto answer = nlohmann::json::parse(reply.json);
    const std::string markdown = answer["markdown"];
    EXPECT_NE(markdown.find("**Shell:** /bin/bash\n"), std::string::npos) << markdown;
    EXPECT_NE(markdown.find("| Git | git version 2.39.2 |\n"), std::string::npos) << markdown;
  }
}

}  // namespace
}  // namespace kestrune::app
