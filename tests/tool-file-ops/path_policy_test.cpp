/*
 * Checks which paths the policy lets through, given allowed folders and denied patterns. Each test
 * builds a policy over the scratch folder "proj" and asks it to resolve paths, reading the refusal
 * text, where an empty text means allowed. The cases cover built-in and configured patterns,
 * folders that stay shut inside an allowed root, links, and ".." in the path. One test changes the
 * process environment and has to put it back.
 */
#include "tool_file_ops/path_policy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace tool_file_ops {
namespace {

namespace fs = std::filesystem;

// "other" lies beside the allowed "proj", so links and ".." have a real place outside to lead to.
class PathPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::canonical(fs::temp_directory_path()) / ("policy-" + std::to_string(::getpid()));
    root_ = base_ / "proj";
    fs::create_directories(root_);
    fs::create_directories(base_ / "other");
  }
  void TearDown() override { fs::remove_all(base_); }
  PathPolicy policy(std::vector<std::string> denied = {}) {
    auto made = PathPolicy::create({root_.string()}, denied);
    EXPECT_TRUE(made) << made.error().display();
    return *made;
  }
  // Returns the bare message, without the "Permission denied: " that display() puts before it.
  std::string refusal(const PathPolicy& p, const std::string& text) {
    auto resolved = p.resolve_path(text);
    return resolved ? std::string() : resolved.error().message;
  }

  fs::path base_, root_;
};

// A project that is the home folder itself still keeps the program's key folders out: the data
// folder (at its default place and under XDG_DATA_HOME), the bridge's keystore and the
// extensions, named directly or through a link.
TEST_F(PathPolicyTest, TheProgramsKeyFoldersAreOutsideEveryRoot) {
  // The values are copied because setenv() may invalidate what getenv() returned. The old pointers
  // serve later just to tell an unset variable from an empty one, so that each is restored as it
  // was.
  const char* old_home = std::getenv("HOME");
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const std::string saved_home = old_home ? old_home : "";
  const std::string saved_xdg = old_xdg ? old_xdg : "";
  ::setenv("HOME", root_.c_str(), 1);
  const auto write = [](const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "secret";
  };
  const std::string r = root_.string();
  write(root_ / ".local/share/com.trellion.kestrune/db_config.json");
  write(root_ / "xdg/com.trellion.kestrune/db_config.json");
  write(root_ / ".krn-bridge/keystore.json");
  write(root_ / ".kestrune/extensions/e/manifest.json");
  write(root_ / "notes.txt");
  // A harmless name that leads to the keystore: the refusal has to come from where the link
  // points.
  fs::create_symlink(root_ / ".krn-bridge/keystore.json", root_ / "seed");
  struct Case {
    const char* xdg;
    std::string path;
    bool refused;
  };
  // The "xdg" file appears twice on purpose: it is readable while XDG_DATA_HOME is unset and
  // refused once the variable points to that folder.
  for (const auto& c : std::vector<Case>{
           {nullptr, r + "/.local/share/com.trellion.kestrune/db_config.json", true},
           {nullptr, r + "/.local/share/com.trellion.kestrune", true},
           {nullptr, r + "/.krn-bridge/keystore.json", true},
           {nullptr, r + "/seed", true},
           {nullptr, r + "/.kestrune/extensions/e/manifest.json", true},
           {nullptr, r + "/xdg/com.trellion.kestrune/db_config.json", false},
           {"xdg", r + "/xdg/com.trellion.kestrune/db_config.json", true},
           {nullptr, r + "/notes.txt", false},
       }) {
    if (c.xdg) ::setenv("XDG_DATA_HOME", (r + "/" + c.xdg).c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    // The policy is made anew after the variables are set for this case, so it cannot hold on to
    // folders from the case before.
    const auto p = policy();
    EXPECT_EQ(refusal(p, c.path), c.refused ? "Path '" + c.path + "' is outside allowed directories" : "") << c.path;
  }
  // The environment belongs to the whole process, and later tests would see the changed home. The
  // checks above are EXPECTs, so a failed one still gets here.
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
  else ::unsetenv("HOME");
  if (old_xdg) ::setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
}

TEST_F(PathPolicyTest, ProtectedPatternsAndRoots) {
  const auto p = policy();
  const std::string r = root_.string();
  // An empty text means allowed. Many rows come in pairs that mark a pattern's edge: ".env.local"
  // is denied but ".envrc" is not, ".ssh/config" but not ".ssh" itself, "server.pem" but not
  // "server.PEM", "secrets.txt" but not "mysecrets.txt". The row with "c/x" names a sibling,
  // "projc/x", which shares the root's text but not its folder. None of these files is created, so
  // the answers rest on the names.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {r + "/.env", "matches denied pattern '**/.env'"},
      {r + "/sub/.env", "matches denied pattern '**/.env'"},
      {r + "/.envrc", ""},
      {r + "/env", ""},
      {r + "/.env.local", "matches denied pattern '**/.env.*'"},
      {r + "/.ssh", ""},
      {r + "/.ssh/config", "matches denied pattern '**/.ssh/**'"},
      {r + "/keys/server.pem", "matches denied pattern '**/*.pem'"},
      {r + "/keys/server.PEM", ""},
      {r + "/mysecrets.txt", ""},
      {r + "/secrets.txt", "matches denied pattern '**/secrets*'"},
      {r + "/secrets/x", "matches denied pattern '**/secrets*'"},
      {r + "/id_rsa.pub", "matches denied pattern '**/id_rsa*'"},
      {r + "/credentials.json", "matches denied pattern '**/credentials*'"},
      {"/etc/passwd", "is outside allowed directories"},
      {r + "/a/../../other", "is outside allowed directories"},
      {r + "c/x", "is outside allowed directories"},
      {"/..", "is outside allowed directories"},
      {r, ""},
  };
  for (const auto& [text, expected] : cases) {
    // The message quotes the path as it was asked for, with any ".." still in it.
    const std::string got = refusal(p, text);
    if (expected.empty()) EXPECT_EQ(got, "") << text;
    else EXPECT_EQ(got, "Path '" + text + "' " + expected) << text;
  }
}

TEST_F(PathPolicyTest, ConfiguredPatternsComeFirstAndBadOnesFailTheBuild) {
  const auto p = policy({"**/*.log"});
  EXPECT_EQ(refusal(p, (root_ / "secrets.log").string()),
            "Path '" + (root_ / "secrets.log").string() + "' matches denied pattern '**/*.log'");
  // A pattern that cannot be parsed stops the policy from being made, so it cannot silently drop
  // out of the denied list.
  auto bad = PathPolicy::create({root_.string()}, {"a**"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(), "Invalid input: Invalid denied pattern 'a**': Pattern syntax error near position 0: "
                                   "recursive wildcards must form a single path component");
}

TEST_F(PathPolicyTest, MissingAllowedFoldersAreCreatedAndEmptyListsAllowNothing) {
  const auto made = PathPolicy::create({(base_ / "new/deeper").string()}, {});
  ASSERT_TRUE(made);
  EXPECT_TRUE(fs::is_directory(base_ / "new/deeper"));
  EXPECT_TRUE(made->resolve_path((base_ / "new/deeper/file").string()));
  // An empty list of folders is valid and means nothing is allowed, not that there is no limit.
  const auto none = PathPolicy::create({}, {});
  ASSERT_TRUE(none);
  EXPECT_EQ(refusal(*none, root_.string()), "Path '" + root_.string() + "' is outside allowed directories");
  EXPECT_EQ(refusal(*none, "relative"), "Path 'relative' is outside allowed directories");
}

TEST_F(PathPolicyTest, LinksCannotLeadOutOfTheRootOrToProtectedFiles) {
  fs::create_directory_symlink(base_ / "other", root_ / "escape");
  std::ofstream(root_ / ".env") << "KEY=1";
  fs::create_symlink(root_ / ".env", root_ / "notes.txt");
  // The target does not exist, yet the link must be refused: a write through it would create the
  // file outside.
  fs::create_symlink(base_ / "other/target", root_ / "dangling");
  // real.txt is not created either, so a dangling link is fine as long as it leads to a place
  // inside.
  fs::create_symlink(root_ / "real.txt", root_ / "inside-link");
  const auto p = policy();
  const std::string r = root_.string();
  EXPECT_EQ(refusal(p, r + "/escape/file"), "Path '" + r + "/escape/file' is outside allowed directories");
  EXPECT_EQ(refusal(p, r + "/escape"), "Path '" + r + "/escape' is outside allowed directories");
  // The pattern is matched against the link's target, while the message names the path that was
  // asked for.
  EXPECT_EQ(refusal(p, r + "/notes.txt"), "Path '" + r + "/notes.txt' matches denied pattern '**/.env'");
  EXPECT_EQ(refusal(p, r + "/dangling"), "Path '" + r + "/dangling' is outside allowed directories");
  auto inside = p.resolve_path(r + "/inside-link");
  ASSERT_TRUE(inside);
  EXPECT_EQ(*inside, root_ / "inside-link");  // the link itself, to be listed or removed as a link
}

// Climbing above "/" drops the root itself, so "/a/../../etc" becomes the relative "etc" and not
// "/etc", which std::filesystem's own lexically_normal() would give. A trailing slash is dropped
// as well.
TEST(PathNormalization, Lexical) {
  EXPECT_EQ(normalize_lexically("/a/./b//c/"), fs::path("/a/b/c"));
  EXPECT_EQ(normalize_lexically("/a/../.."), fs::path(""));
  EXPECT_EQ(normalize_lexically("/a/../../etc"), fs::path("etc"));
}

}  // namespace
}  // namespace tool_file_ops
