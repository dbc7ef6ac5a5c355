// Caller values never become git options, discard stays inside the repository, and a remote
// asking for credentials fails instead of waiting for a prompt.
#include <gtest/gtest.h>

#include <functional>

#include "fakes/fake_server.h"
#include "support/git_sandbox.h"
#include "tx_git/blame.h"
#include "tx_git/changes.h"
#include "tx_git/history.h"
#include "tx_git/rebase.h"
#include "tx_git/stash_tags.h"
#include "tx_git/status.h"

namespace tx_git {
namespace {

using kestrune::testing::GitSandbox;
namespace fs = std::filesystem;

class GitSafety : public ::testing::Test {
 protected:
  GitSandbox box;
  fs::path repo = box.repo("r");
  fs::path marker = box.home() / "pwned";
};

TEST_F(GitSafety, CallerValuesAreNeverOptions) {
  const std::string dir = repo.string();
  const std::string output = "--output=" + marker.string();
  const std::string upload = "--upload-pack=touch " + marker.string();
  const std::string exec = "--exec=touch " + marker.string();
  struct Attempt {
    std::string name;
    std::function<bool()> fails;
  };
  const std::vector<Attempt> attempts = {
      {"show_commit", [&] { return !show_commit(dir, output); }},
      {"changed_files from", [&] { return !changed_files(dir, output, "HEAD"); }},
      {"commit_file_diff", [&] { return commit_file_diff(dir, output, "README.md").empty(); }},
      {"create_branch start", [&] { return !create_branch(dir, "b1", output); }},
      {"tag name", [&] { return !tag_create(dir, output, std::nullopt, std::nullopt); }},
      {"tag commit", [&] { return !tag_create(dir, "t1", std::nullopt, output); }},
      {"cherry_pick", [&] { return !cherry_pick(dir, output, false); }},
      {"reset target", [&] { return !reset(dir, output, "hard"); }},
      {"blame path", [&] { return !blame(dir, output, std::nullopt, std::nullopt); }},
      {"fetch remote", [&] { return !fetch(dir, upload, false); }},
      {"push remote", [&] { return push(dir, upload, "HEAD").message == "Nothing to push"; }},
      {"rebase base",
       [&] {
         auto ran = rebase_interactive(dir, exec, {});
         return ran && !ran->success;
       }},
  };
  for (const auto& attempt : attempts) {
    EXPECT_TRUE(attempt.fails()) << attempt.name;
    EXPECT_FALSE(fs::exists(marker)) << attempt.name;
  }
  EXPECT_TRUE(fs::exists(repo / "README.md"));
}

TEST_F(GitSafety, RebaseStepsAreBareHashes) {
  const auto head = box.git(repo, {"rev-parse", "HEAD"});
  for (const std::string step : {head.substr(0, 40) + "\nexec touch " + marker.string(), std::string("abc"),
                                 std::string("zzzz"), std::string(65, 'a')}) {
    auto ran = rebase_interactive(repo.string(), "HEAD", {{step, "pick", {}}});
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().fmt(), "Invalid rebase step: " + step);
  }
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(GitSafety, DiscardRemovesOnlyInsideTheRepository) {
  const auto outside = box.home() / "outside";
  fs::create_directories(outside);
  box.write(outside, "keep.txt", "keep");
  fs::create_directory_symlink(outside, repo / "link");
  fs::create_symlink(outside / "keep.txt", repo / "file-link");
  for (const std::string path : {std::string("../outside/keep.txt"), (outside / "keep.txt").string(),
                                 std::string("link/keep.txt"), std::string("sub/../../outside/keep.txt")}) {
    auto discarded = discard_changes(repo.string(), {path});
    ASSERT_FALSE(discarded) << path;
    EXPECT_EQ(discarded.error().fmt(), "IO error: Failed to remove " + path + ": outside the repository");
    EXPECT_TRUE(fs::exists(outside / "keep.txt")) << path;
  }
  // A link inside the repository is removed itself, never its target.
  ASSERT_TRUE(discard_changes(repo.string(), {"file-link"}));
  EXPECT_FALSE(fs::is_symlink(repo / "file-link"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST_F(GitSafety, RemoteAskingForCredentialsFails) {
  kestrune::fakes::FakeServer server;
  server.on("GET", "/private.git/info/refs",
            kestrune::fakes::Reply::text(401, "denied").header("WWW-Authenticate", "Basic realm=\"git\""));
  auto fetched = fetch(repo.string(), server.base_url() + "/private.git", false);
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().fmt().starts_with("Git command failed: git fetch --end-of-options "))
      << fetched.error().fmt();
  EXPECT_FALSE(server.requests().empty());
}

}  // namespace
}  // namespace tx_git
