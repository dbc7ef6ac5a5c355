// The guard reads a call within one budget of names and folder entries, whatever the number of
// its words and commands; and it reads a call once, so that what an approval remembers is what
// the question said it would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "commands/permissions/approval_requests.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;

std::string line_call(std::string_view line) { return nlohmann::json({{"command", line}}).dump(); }

class ReadBudgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("read-budget-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    project_ = root_ / "P";
    fs::create_directories(project_ / "src");
    std::ofstream(project_ / "src" / "a.txt") << "a";
    std::ofstream(project_ / ".env") << "KEY=SECRET";
  }
  void TearDown() override { fs::remove_all(root_); }

  // `count` empty files in one folder of the project.
  void folder_of(const std::string& name, int count) {
    fs::create_directories(project_ / name);
    for (int i = 0; i < count; ++i) std::ofstream(project_ / name / std::to_string(i));
  }

  fs::path root_;
  fs::path project_;
};

TEST_F(ReadBudgetTest, OneBudgetServesEveryWordAndCommandOfACall) {
  folder_of("a", 12000);
  folder_of("b", 12000);
  struct Row {
    std::string later;
    bool runs_unasked;
    std::string reason;
  };
  // What the budget's end leaves unread is said, for the user to weigh.
  const auto past = [](std::string_view word) {
    return "Asked again: '" + std::string(word) +
           "' is not checked whole: with it the call lists more than the 20,000 folder entries the guard reads "
           "before a command runs, so whether it reaches a protected file or one outside the project is not known.";
  };
  const std::vector<Row> rows = {
      {"grep -r x a", true, ""},
      {"grep -r x a a", true, ""},  // one folder named twice is walked once
      {"grep -r x a b", false, past("b")},
      {"grep -r x a && ls -R b", false, past("b")},
      {"du a; du b", false, past("b")},
      {"cat src/{1..200}.txt", true, ""},
      {"cat src/{1..200}.txt src/{1..100}.md", false, "Asked again: 'src/{1..100}.md' cannot be read before it runs."},
      {"cat src/{1..200}.txt && cat src/{1..100}.md", false, ""},
      {"cat a/1111*", true, ""},
      // Each glob lists a folder of 12,000 entries: the second listing stops at the budget's end.
      {"cat a/1111* b/1111*", false, past("b/1111*")},
  };
  const std::string project = project_.string();
  for (const auto& row : rows) {
    state::PermissionChannel channel;
    apply_approval(channel, "verify_build_or_test", line_call("grep -r x src && ls -R src && du src && cat src/a.txt"), project,
                   state::PermissionResponse{"r", true, true});
    EXPECT_EQ(call_auto_approved(channel, "verify_build_or_test", line_call(row.later), project), row.runs_unasked)
        << row.later;
    if (row.reason.empty()) continue;
    AgentPermissionRequest request{"perm-1", "verify_build_or_test", "", "", false, std::nullopt};
    describe_cover(request, line_call(row.later), project);
    EXPECT_EQ(request.ask_reason.value_or(""), row.reason) << row.later;
  }
}

// The question is shown from one reading of the call, and the approval keeps to it: a tree that
// changes while the question is open changes nothing of what was remembered.
TEST_F(ReadBudgetTest, TheApprovalRemembersWhatTheQuestionSaid) {
  fs::create_symlink(project_ / ".env", project_ / "src" / "settings.txt");
  const std::string project = project_.string();
  const std::string call = line_call("cat src/*");
  const CallCover cover("verify_build_or_test", call, project);
  AgentPermissionRequest request{"perm-1", "verify_build_or_test", "", "", false, std::nullopt};
  describe_cover(request, cover);
  EXPECT_EQ(request.ask_reason, "Asked again: 'src/*' matches denied pattern '**/.env'.");
  EXPECT_EQ(request.remembers, std::vector<std::string>{});
  fs::remove(project_ / "src" / "settings.txt");  // while the question is open

  state::PermissionChannel channel;
  apply_approval(channel, cover, state::PermissionResponse{"r", true, true});
  EXPECT_FALSE(call_auto_approved(channel, "verify_build_or_test", call, project));  // nothing was remembered

  // And the other way round: what the question offered to remember is remembered.
  const CallCover clean("verify_build_or_test", call, project);
  AgentPermissionRequest offered{"perm-2", "verify_build_or_test", "", "", false, std::nullopt};
  describe_cover(offered, clean);
  EXPECT_EQ(offered.remembers, std::vector<std::string>{"cat (any arguments inside the project)"});
  fs::create_symlink(project_ / ".env", project_ / "src" / "settings.txt");
  apply_approval(channel, clean, state::PermissionResponse{"r", true, true});
  EXPECT_TRUE(call_auto_approved(channel, "verify_build_or_test", line_call("cat src/a.txt"), project));
  EXPECT_FALSE(call_auto_approved(channel, "verify_build_or_test", call, project));  // read again: it leads to .env
}

}  // namespace
}  // namespace kestrune::commands::permissions
