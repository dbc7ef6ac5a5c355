// The session commands through the real dispatch, on repositories in a temporary HOME.
#include <gtest/gtest.h>

#include "commands/area_shell.h"
#include "commands/git_checkpoint/git_checkpoint_command_table.h"
#include "support/git_sandbox.h"

namespace kestrune::commands::git_checkpoint {
namespace {

using nlohmann::json;
using testing::GitSandbox;

class SessionCommands : public ::testing::Test {
 protected:
  GitSandbox box;
  testing::AreaShell app = testing::make_area_shell({kCommands});

  json ok(std::string_view command, json args) {
    auto reply = app.invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return reply.ok ? json::parse(reply.json) : json();
  }
  std::string failure(std::string_view command, json args) {
    auto reply = app.invoke(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << ": " << reply.json;
    auto error = json::parse(reply.json, nullptr, false);
    return error.is_string() ? error.get<std::string>() : reply.json;
  }
};

TEST_F(SessionCommands, StartCheckpointInfoRevertEnd) {
  const auto dir = box.repo("r");
  const std::string path = dir.string();
  auto started = ok("git_session_start", {{"sandboxPath", path}, {"sessionId", "42"}});
  EXPECT_EQ(started["branch"], "tx-session-42");
  EXPECT_EQ(started["initialHash"].get<std::string>().size(), 40U);
  EXPECT_EQ(ok("git_checkpoint_now", {{"sandboxPath", path}, {"message", "clean"}}), json());

  GitSandbox::write(dir, "a.txt", "a\n");
  auto checkpoint = ok("git_checkpoint_now", {{"sandboxPath", path}, {"message", "first edit"}});
  EXPECT_EQ(checkpoint["message"], "tx-agent: manual — first edit");
  EXPECT_GT(checkpoint["timestamp"].get<std::int64_t>(), 0);
  GitSandbox::write(dir, "b.txt", "b\n");
  ok("git_checkpoint_now", {{"sandboxPath", path}, {"message", "second"}});

  auto info = ok("git_get_session_info", {{"sandboxPath", path}, {"sessionBranch", "tx-session-42"}});
  EXPECT_EQ(info["isGitRepo"], true);
  EXPECT_EQ(info["branch"], "tx-session-42");
  EXPECT_EQ(info["checkpoints"].size(), 4U);
  EXPECT_EQ(info["totalFilesChanged"], 2);
  auto outside = ok("git_get_session_info", {{"sandboxPath", box.home().string()}, {"sessionBranch", "x"}});
  EXPECT_EQ(outside, json({{"isGitRepo", false},
                           {"branch", nullptr},
                           {"initialHash", nullptr},
                           {"checkpoints", json::array()},
                           {"totalFilesChanged", 0}}));

  EXPECT_EQ(ok("git_revert", {{"sandboxPath", path}, {"commitHash", checkpoint["hash"]}}), json());
  EXPECT_FALSE(std::filesystem::exists(dir / "b.txt"));
  EXPECT_TRUE(failure("git_revert", {{"sandboxPath", path}, {"commitHash", "nope"}})
                  .starts_with("Git command failed: git reset --hard nope — "));

  EXPECT_EQ(ok("git_session_end", {{"sandboxPath", path}, {"previousBranch", "main"}, {"squash", false}}),
            "Switched back to main. Session branch preserved.");
  box.git(dir, {"checkout", "-q", "tx-session-42"});
  EXPECT_EQ(ok("git_session_end", {{"sandboxPath", path}, {"previousBranch", "main"}, {"squash", true}}),
            "Squashed and merged to main");
  EXPECT_TRUE(std::filesystem::exists(dir / "a.txt"));
}

TEST_F(SessionCommands, BadArgumentsAndFolders) {
  EXPECT_NE(failure("git_session_start", {{"sandboxPath", "/x"}}).find("sessionId"), std::string::npos);
  const auto file = box.home() / "file.txt";
  GitSandbox::write(box.home(), "file.txt", "x");
  EXPECT_EQ(failure("git_session_start", {{"sandboxPath", file.string()}, {"sessionId", "1"}}),
            "Not a directory: " + file.string());
  EXPECT_EQ(failure("git_session_end", {{"sandboxPath", box.home().string()}, {"previousBranch", "main"},
                                        {"squash", true}}),
            "Not a git repository");
}

}  // namespace
}  // namespace kestrune::commands::git_checkpoint
