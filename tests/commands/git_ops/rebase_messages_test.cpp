// The messages the Git page's commits and rebases make, against git by hand: under every
// commit.cleanup and comment character a user keeps, a commit, a squash and a continued rebase
// give the commits a person gets who runs the same git in a copy of the repository and, at the
// editor, takes out the comment lines git wrote and nothing of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/account_shell.h"
#include "support/git_sandbox.h"

namespace kestrune::commands::git_ops {
namespace {

using nlohmann::json;
using testing::GitSandbox;
namespace fs = std::filesystem;

// The person at the editor: every line of the user's (listed in $KEEP) stays, every other line
// that begins with one of git's comment characters goes, and the blank lines left are tidied as
// git's own stripspace tidies them.
constexpr std::string_view kPerson =
    "#!/bin/sh\n"
    "awk 'NR == FNR { mine[$0] = 1; next } { c = substr($0, 1, 1) } "
    "c != \"\" && index(\"#;@!$%^&|:\", c) && !($0 in mine) { next } { print }' \"$KEEP\" \"$1\" >\"$1.kept\" &&\n"
    "git stripspace <\"$1.kept\" >\"$1\"\n";

// The user's messages: each holds lines that begin with "#" or ";", as ticket numbers and notes do.
constexpr std::string_view kPicked = "add p\n\n#5 names the ticket\n;5 notes it";
constexpr std::string_view kMovedPick = "add a\n\n#123 closes the bug";
constexpr std::string_view kSquashed = "add b\n\n;7 is kept by hand";
constexpr std::string_view kFixedUp = "add c\n\n#9 goes with the fixup";
constexpr std::string_view kStopped = "topic change\n\n#123 closes the bug\n;7 is kept by hand";

struct Settings {
  const char* cleanup;  // commit.cleanup, "" for none
  const char* comment;  // core.commentChar, "" for none
};

class RebaseMessages : public ::testing::Test {
 protected:
  GitSandbox box;
  testing::AccountShell app = testing::make_account_shell();
  fs::path person = box.home() / "person";
  fs::path keep = box.home() / "mine";

  void SetUp() override {
    std::ofstream(person, std::ios::binary) << kPerson;
    fs::permissions(person, fs::perms::owner_all);
    std::ofstream lines(keep, std::ios::binary);
    for (auto message : {kPicked, kMovedPick, kSquashed, kFixedUp, kStopped}) lines << message << "\n";
  }

  json ok(std::string_view command, json args) {
    auto reply = app.invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return reply.ok ? json::parse(reply.json) : json();
  }
  std::string head(const fs::path& dir, const std::string& revision) const {
    std::string hash = box.git(dir, {"rev-parse", revision});
    hash.pop_back();
    return hash;
  }
  // A commit whose message is taken as written, whatever cleanup the repository keeps later.
  void commit(const fs::path& dir, const std::string& file, std::string_view message) const {
    box.write(dir, file, file + "\n");
    box.git(dir, {"add", "--", file});
    box.git(dir, {"-c", "commit.cleanup=verbatim", "commit", "-q", "-m", std::string(message)});
  }
  void keep_settings(const fs::path& dir, const Settings& settings) const {
    if (*settings.cleanup) box.git(dir, {"config", "commit.cleanup", settings.cleanup});
    if (*settings.comment) box.git(dir, {"config", "core.commentChar", settings.comment});
  }
  // The copy a person runs the same git in.
  fs::path by_hand(const fs::path& dir) const {
    const fs::path copy = dir.string() + "-by-hand";
    fs::copy(dir, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return copy;
  }
  // git run as the person runs it: their settings alone, their editor.
  void run_by_hand(const fs::path& dir, std::vector<std::string> args, const std::string& sequence = "") const {
    process::RunOptions options;
    options.working_dir = dir.string();
    options.env = {{"GIT_EDITOR", person.string()}, {"KEEP", keep.string()}};
    if (!sequence.empty()) options.env.push_back({"GIT_SEQUENCE_EDITOR", sequence});
    auto ran = process::run("git", args, options);
    ASSERT_TRUE(ran && ran->succeeded()) << (ran ? ran->err.bytes + ran->out.bytes : ran.error());
  }
  // Each commit after `base`, newest first: its message, and its hash, which holds its tree, its
  // parents, its message and its people.
  std::string history(const fs::path& dir, const std::string& base) const {
    return box.git(dir, {"log", "--format=%H%n%B%x00", base + "..HEAD"});
  }
};

const Settings kEverySetting[] = {
    {"", ""},         {"", ";"},         {"", "auto"},         //
    {"default", ""},  {"default", ";"},  {"default", "auto"},  //
    {"strip", ""},    {"strip", ";"},    {"strip", "auto"},    //
    {"whitespace", ""}, {"whitespace", ";"}, {"whitespace", "auto"},  //
    {"verbatim", ""}, {"verbatim", ";"}, {"verbatim", "auto"}, //
    {"scissors", ""}, {"scissors", ";"}, {"scissors", "auto"}, //
};

// A squash, with a fixup melded into it after a pick moved ahead of it: the squashed commit
// holds both messages, the fixup's left out, and every line of the user's that git by hand keeps;
// the moved pick is made again as git by hand makes it. Under "strip" with "auto" alone git by hand
// strips the commits it makes again by "#" and the squashed messages by another character in one
// run; one character serves the program's run, and every line of the user's stays.
TEST_F(RebaseMessages, ASquashKeepsWhatGitByHandKeeps) {
  int round = 0;
  for (const auto& settings : kEverySetting) {
    SCOPED_TRACE(std::string("commit.cleanup=") + settings.cleanup + " core.commentChar=" + settings.comment);
    const auto dir = box.repo("squash" + std::to_string(round++));
    const std::string base = head(dir, "HEAD");
    commit(dir, "p.txt", kPicked);
    commit(dir, "a.txt", kMovedPick);
    commit(dir, "b.txt", kSquashed);
    commit(dir, "c.txt", kFixedUp);
    keep_settings(dir, settings);
    const json steps = {{{"sha", head(dir, "HEAD~2")}, {"action", "pick"}},
                        {{"sha", head(dir, "HEAD~3")}, {"action", "pick"}},
                        {{"sha", head(dir, "HEAD~1")}, {"action", "squash"}},
                        {{"sha", head(dir, "HEAD")}, {"action", "fixup"}}};
    const fs::path hand = by_hand(dir);
    const fs::path todo = box.home() / ("todo" + std::to_string(round));
    std::ofstream(todo, std::ios::binary) << "pick " << steps[0]["sha"].get<std::string>() << "\npick "
                                          << steps[1]["sha"].get<std::string>() << "\nsquash "
                                          << steps[2]["sha"].get<std::string>() << "\nfixup "
                                          << steps[3]["sha"].get<std::string>() << "\n";

    const auto rebased =
        ok("git_rebase_interactive", {{"repoPath", dir.string()}, {"baseSha", base}, {"actions", steps}});
    EXPECT_EQ(rebased["success"], true) << rebased;
    run_by_hand(hand, {"rebase", "-i", base}, "cp " + todo.string());
    const std::string message = box.git(dir, {"log", "-1", "--format=%B", "HEAD"});
    EXPECT_FALSE(message.contains("commit")) << "no line of git's: " << message;
    if (std::string(settings.cleanup) == "strip" && std::string(settings.comment) == "auto") {
      EXPECT_EQ(message, std::string(kPicked) + "\n\n" + std::string(kSquashed) + "\n\n");
      EXPECT_EQ(box.git(dir, {"log", "-1", "--format=%B", "HEAD~1"}), std::string(kMovedPick) + "\n\n");
    } else {
      EXPECT_EQ(message, box.git(hand, {"log", "-1", "--format=%B", "HEAD"}));
      EXPECT_EQ(history(dir, base), history(hand, base));
    }
  }
}

// A rebase stopped at a conflict and continued from the page: the commit it makes keeps every
// line of the user's message that git by hand keeps, and no comment line of git's.
TEST_F(RebaseMessages, AContinuedRebaseKeepsWhatGitByHandKeeps) {
  int round = 0;
  for (const auto& settings : kEverySetting) {
    SCOPED_TRACE(std::string("commit.cleanup=") + settings.cleanup + " core.commentChar=" + settings.comment);
    const auto dir = box.repo("continue" + std::to_string(round++));
    box.git(dir, {"checkout", "-q", "-b", "topic"});
    box.write(dir, "README.md", "topic\n");
    box.git(dir, {"add", "README.md"});
    box.git(dir, {"-c", "commit.cleanup=verbatim", "commit", "-q", "-m", std::string(kStopped)});
    box.git(dir, {"checkout", "-q", "main"});
    box.commit(dir, "README.md", "main\n", "main change");
    box.git(dir, {"checkout", "-q", "topic"});
    keep_settings(dir, settings);
    process::RunOptions options;
    options.working_dir = dir.string();
    auto stopped = process::run("git", std::vector<std::string>{"rebase", "main"}, options);
    ASSERT_TRUE(stopped && !stopped->succeeded());
    box.write(dir, "README.md", "both\n");
    box.git(dir, {"add", "README.md"});
    const fs::path hand = by_hand(dir);

    EXPECT_EQ(ok("git_rebase_continue", {{"repoPath", dir.string()}}), "Rebase continued");
    run_by_hand(hand, {"rebase", "--continue"});
    const std::string message = box.git(dir, {"log", "-1", "--format=%B", "HEAD"});
    EXPECT_EQ(message, box.git(hand, {"log", "-1", "--format=%B", "HEAD"}));
    EXPECT_FALSE(message.contains("commit")) << "no line of git's: " << message;
    EXPECT_EQ(history(dir, "main"), history(hand, "main"));
  }
}

// A squash of the user's own rebase that stopped at a conflict, continued from the page: the
// message git wrote then holds git's lines in the comment character of that run, and they go
// whatever cleanup keeps comment lines. (Beside them the user's lines that begin with that
// character go too: git's and theirs are told apart by nothing but the character.)
TEST_F(RebaseMessages, AContinuedSquashLeavesNoLineOfGits) {
  int round = 0;
  for (const auto& settings : kEverySetting) {
    SCOPED_TRACE(std::string("commit.cleanup=") + settings.cleanup + " core.commentChar=" + settings.comment);
    const auto dir = box.repo("stopped" + std::to_string(round++));
    const std::string base = head(dir, "HEAD");
    box.write(dir, "f.txt", "one\n");
    box.git(dir, {"add", "f.txt"});
    box.git(dir, {"commit", "-q", "-m", "one"});
    box.write(dir, "f.txt", "two\n");
    box.git(dir, {"add", "f.txt"});
    box.git(dir, {"-c", "commit.cleanup=verbatim", "commit", "-q", "-m", std::string(kSquashed)});
    commit(dir, "g.txt", "add g\n\nwhy g");
    keep_settings(dir, settings);
    const fs::path todo = box.home() / ("stopped-todo" + std::to_string(round));
    std::ofstream(todo, std::ios::binary) << "pick " << head(dir, "HEAD") << "\nsquash " << head(dir, "HEAD~1") << "\n";
    process::RunOptions options;
    options.working_dir = dir.string();
    options.env = {{"GIT_SEQUENCE_EDITOR", "cp " + todo.string()}, {"GIT_EDITOR", "false"}};
    auto stopped = process::run("git", std::vector<std::string>{"rebase", "-i", base}, options);
    ASSERT_TRUE(stopped && !stopped->succeeded());
    box.write(dir, "f.txt", "both\n");
    box.git(dir, {"add", "f.txt"});

    EXPECT_EQ(ok("git_rebase_continue", {{"repoPath", dir.string()}}), "Rebase continued");
    const std::string message = box.git(dir, {"log", "-1", "--format=%B", "HEAD"});
    EXPECT_TRUE(message.starts_with("add g\n\nwhy g\n\nadd b\n")) << message;
    EXPECT_FALSE(message.contains("commit")) << "no line of git's: " << message;
  }
}

// The page's own commit of the user's message strips it by their comment character, as
// `git commit -m` by hand does: a line git by hand keeps stays.
TEST_F(RebaseMessages, APageCommitKeepsWhatGitByHandKeeps) {
  int round = 0;
  for (const auto& settings : kEverySetting) {
    SCOPED_TRACE(std::string("commit.cleanup=") + settings.cleanup + " core.commentChar=" + settings.comment);
    const auto dir = box.repo("commit" + std::to_string(round++));
    keep_settings(dir, settings);
    box.write(dir, "a.txt", "a\n");
    box.git(dir, {"add", "a.txt"});
    const fs::path hand = by_hand(dir);
    EXPECT_EQ(ok("git_commit", {{"repoPath", dir.string()}, {"message", std::string(kStopped)}})["success"], true);
    run_by_hand(hand, {"commit", "-q", "-m", std::string(kStopped)});
    EXPECT_EQ(history(dir, "HEAD~1"), history(hand, "HEAD~1"));
  }
}

// The program's own commits are no user's message: under "strip" with a comment character that
// begins one of them, the session's start, checkpoint and squash keep their messages whole.
TEST_F(RebaseMessages, TheProgramsOwnCommitsKeepTheirMessagesUnderTheUsersCommentCharacter) {
  box.git(box.home(), {"config", "--global", "commit.cleanup", "strip"});
  int round = 0;
  for (const char* comment : {"I", "A", "t"}) {
    SCOPED_TRACE(std::string("core.commentChar=") + comment);
    box.git(box.home(), {"config", "--global", "core.commentChar", comment});
    const fs::path dir = box.home() / ("own" + std::to_string(round++));
    box.write(dir, "a.txt", "a\n");
    const std::string repo = dir.string();
    EXPECT_EQ(ok("git_session_start", {{"sandboxPath", repo}, {"sessionId", "1"}})["branch"], "tx-session-1");
    box.write(dir, "b.txt", "b\n");
    ok("git_checkpoint_now", {{"sandboxPath", repo}, {"message", "wrote b"}});
    EXPECT_EQ(box.git(dir, {"log", "--format=%s"}),
              "tx-agent: manual \u2014 wrote b\nAgent session start \u2014 clean baseline\nInitial commit\n");
    EXPECT_EQ(ok("git_session_end", {{"sandboxPath", repo}, {"previousBranch", "main"}, {"squash", true}}),
              "Squashed and merged to main");
    EXPECT_EQ(box.git(dir, {"log", "-1", "--format=%s"}), "Agent session: tx-session-1 (squashed)\n");
  }
}

}  // namespace
}  // namespace kestrune::commands::git_ops
