#include <gtest/gtest.h>

#include <thread>

#include "platform/git_capture.h"
#include "platform/paths.h"
#include "platform/tool_log_dir.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::platform {
namespace {

using testing::ScopedEnv;

TEST(Paths, HomeDirAndTildeExpansion) {
  struct Case {
    std::optional<std::string> home;
    std::string path;
    std::string expanded;
  };
  const std::optional<std::string> unset;
  const Case cases[] = {
      {"/home/ann", "~", "/home/ann"},
      {"/home/ann", "~/x/y", "/home/ann/x/y"},
      {"/home/ann", "~/", "/home/ann/"},
      {"/home/ann", "~user/x", "~user/x"},
      {"/home/ann", "x/~/y", "x/~/y"},
      {"/home/ann", "/abs/~", "/abs/~"},
      {"/home/ann", "", ""},
      {"/home/ann", "~~", "~~"},
      {"/home/ann/", "~/x", "/home/ann//x"},
      {"", "~/x", "/x"},
      {"/h\xFFm", "~/x", "/h\xEF\xBF\xBDm/x"},
      {unset, "~/x", "~/x"},
      {unset, "~", "~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home.value_or("<unset>") + " " + c.path);
    ScopedEnv env;
    c.home ? env.set("HOME", *c.home) : env.unset("HOME");
    EXPECT_EQ(expand_tilde(c.path), c.expanded);
  }
}

TEST(Paths, HomeDirReadsHome) {
  struct Case {
    std::optional<std::string> home;
    std::string expected;
  };
  const Case cases[] = {
      {"/home/ann", "/home/ann"},
      {"", ""},
      {std::nullopt, ""},
      {"/bad\xC3", "/bad\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    c.home ? env.set("HOME", *c.home) : env.unset("HOME");
    EXPECT_EQ(home_dir(), c.expected);
  }
}

TEST(Paths, TempDirReadsTmpdirUnchanged) {
  struct Case {
    std::optional<std::string> tmpdir;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "/tmp"},
      {"", ""},
      {"/var/tmp/", "/var/tmp/"},
      {"/no/such\xFF", "/no/such\xFF"},
      {"relative", "relative"},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    c.tmpdir ? env.set("TMPDIR", *c.tmpdir) : env.unset("TMPDIR");
    EXPECT_EQ(temp_dir(), std::filesystem::path(c.expected));
  }
}

// The slot is process-wide, so one test covers its whole life.
TEST(ToolLogDir, IsFilledOnceByTheFirstOfConcurrentCalls) {
  EXPECT_EQ(tool_log_dir(), std::nullopt);
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) writers.emplace_back([i] { set_tool_log_dir("/data/" + std::to_string(i)); });
  for (auto& writer : writers) writer.join();
  const auto first = tool_log_dir();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->starts_with("/data/"));
  set_tool_log_dir("/data/later");
  EXPECT_EQ(tool_log_dir(), first);
}

TEST(RunGitCapture, GivesOutputOrTheFailuresDisplayText) {
  testing::TempFolder folder;
  auto outside = run_git_capture(folder.str(), {"status"});
  ASSERT_FALSE(outside);
  EXPECT_TRUE(outside.error().starts_with("Git command failed: git status \u2014 ")) << outside.error();
  EXPECT_NE(outside.error().find("not a git repository"), std::string::npos) << outside.error();

  auto missing = run_git_capture(folder.str() + "/missing", {"status"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("IO error: ")) << missing.error();

  ASSERT_TRUE(run_git_capture(folder.str(), {"init", "-q"}));
  EXPECT_EQ(run_git_capture(folder.str(), {"rev-parse", "--is-inside-work-tree"}), "true");
}

}  // namespace
}  // namespace kestrune::platform
