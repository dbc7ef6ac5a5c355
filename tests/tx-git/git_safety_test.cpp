// Caller values never become git options nor file patterns, discard stays inside the repository,
// and a remote asking for credentials fails instead of waiting for a prompt.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

#include "base/base64.h"
#include "fakes/fake_server.h"
#include "process/secret_env.h"
#include "support/forked_report.h"
#include "support/git_sandbox.h"
#include "tx_git/blame.h"
#include "tx_git/changes.h"
#include "tx_git/checkpoint.h"
#include "tx_git/history.h"
#include "tx_git/rebase.h"
#include "tx_git/ref_rules.h"
#include "tx_git/run_git.h"
#include "tx_git/session.h"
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
  // File names that read as patterns: each has a neighbour the pattern would also match.
  for (const std::string file : {"pages/[id].tsx", "pages/d.tsx", "x1.c", "m", "ab"}) box.write(repo, file, "one\n");
  box.git(repo, {"add", "-A"});
  box.git(repo, {"commit", "-q", "-m", "names"});
  const std::string names_commit = box.git(repo, {"rev-parse", "HEAD"}).substr(0, 40);
  for (const std::string file : {"pages/[id].tsx", "pages/d.tsx", "x1.c", "m", "ab"}) box.write(repo, file, "two\n");
  for (const std::string file : {"pages/i.tsx", "x?.c", ":(top)m", "a*"}) box.write(repo, file, "new\n");
  const auto staged_after = [&](const std::function<void()>& act) {
    box.git(repo, {"reset", "-q"});
    act();
    return box.git(repo, {"diff", "--cached", "--name-only", "-z"});
  };
  const auto only = [](const std::string& name) { return name + std::string(1, '\0'); };
  struct Attempt {
    std::string name;
    std::function<bool()> holds;  // git took the value as it stands
  };
  const std::vector<Attempt> attempts = {
      {"show_commit", [&] { return !show_commit(dir, output); }},
      {"changed_files from", [&] { return !changed_files(dir, output, "HEAD"); }},
      {"commit_file_diff", [&] { return !commit_file_diff(dir, output, "README.md"); }},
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
      {"file_diff [",
       [&] {
         const auto patch = file_diff(dir, "pages/[id].tsx", false);
         return patch.contains("pages/[id].tsx") && !patch.contains("pages/d.tsx");
       }},
      {"stage [",
       [&] { return staged_after([&] { ASSERT_TRUE(stage(dir, {"pages/[id].tsx"})); }) == only("pages/[id].tsx"); }},
      {"staged file_diff [",
       [&] {
         box.git(repo, {"add", "--", "pages/d.tsx"});
         box.git(repo, {"--literal-pathspecs", "add", "--", "pages/[id].tsx"});
         const auto patch = file_diff(dir, "pages/[id].tsx", true);
         return patch.contains("pages/[id].tsx") && !patch.contains("pages/d.tsx");
       }},
      {"unstage [",
       [&] {
         return staged_after([&] {
                  box.git(repo, {"--literal-pathspecs", "add", "--", "pages/[id].tsx", "pages/d.tsx"});
                  ASSERT_TRUE(unstage(dir, {"pages/[id].tsx"}));
                }) == only("pages/d.tsx");
       }},
      {"unstage ? before the first commit",
       [&] {
         const auto unborn = box.repo("unborn", false);
         for (const std::string file : {"x?.c", "x1.c"}) box.write(unborn, file, "one\n");
         box.git(unborn, {"add", "-A"});
         if (!unstage(unborn.string(), {"x?.c"})) return false;
         return box.git(unborn, {"diff", "--cached", "--name-only", "-z"}) == only("x1.c");
       }},
      {"commit_file_diff [",
       [&] {
         const auto patch = commit_file_diff(dir, names_commit, "pages/[id].tsx").value_or("");
         return patch.contains("pages/[id].tsx") && !patch.contains("pages/d.tsx");
       }},
      {"stage [ beside an inherited glob setting",
       [&] {
         kestrune::testing::ScopedEnv glob;
         glob.set("GIT_GLOB_PATHSPECS", "1");
         return staged_after([&] { ASSERT_TRUE(stage(dir, {"pages/[id].tsx"})); }) == only("pages/[id].tsx");
       }},
      {"stage *", [&] { return staged_after([&] { ASSERT_TRUE(stage(dir, {"a*"})); }) == only("a*"); }},
      {"stage :(", [&] { return staged_after([&] { ASSERT_TRUE(stage(dir, {":(top)m"})); }) == only(":(top)m"); }},
      {"discard ?",
       [&] {
         box.git(repo, {"reset", "-q"});
         if (!discard_changes(dir, {"x?.c"})) return false;
         return !fs::exists(repo / "x?.c") && box.git(repo, {"diff", "--name-only", "--", "x1.c"}) == "x1.c\n";
       }},
  };
  for (const auto& attempt : attempts) {
    EXPECT_TRUE(attempt.holds()) << attempt.name;
    EXPECT_FALSE(fs::exists(marker)) << attempt.name;
  }
  EXPECT_TRUE(fs::exists(repo / "README.md"));
}

TEST_F(GitSafety, RebaseStepsAreBareHashes) {
  const auto head = box.git(repo, {"rev-parse", "HEAD"});
  for (const std::string& step : {head.substr(0, 40) + "\nexec touch " + marker.string(), std::string("abc"),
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
  for (const std::string& path : {std::string("../outside/keep.txt"), (outside / "keep.txt").string(),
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

// Discard removes only a file git lists as untracked. A name inside a submodule, or one reached
// through a link the repository tracks, is no file of the repository's: git refuses it, and the
// file keeps its edits.
TEST_F(GitSafety, DiscardRemovesOnlyWhatGitCallsUntracked) {
  const auto inner = box.repo("inner");
  box.commit(inner, "x1.c", "one\n", "inner file");
  box.git(repo, {"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.string(), "sub"});
  box.commit(repo, "real/x", "one\n", "real file");
  fs::create_directory_symlink("real", repo / "ln");
  box.git(repo, {"add", "--", "ln"});
  box.git(repo, {"commit", "-q", "-m", "submodule and link"});
  struct Row {
    std::string path;
    fs::path file;  // what the path reaches
    std::string git_says;
  };
  const Row rows[] = {
      {"sub/x1.c", repo / "sub" / "x1.c", "error: pathspec 'sub/x1.c' did not match any file(s) known to git"},
      {"sub/new.c", repo / "sub" / "new.c", "error: pathspec 'sub/new.c' did not match any file(s) known to git"},
      {"ln/x", repo / "real" / "x", "error: pathspec 'ln/x' did not match any file(s) known to git"},
      {"ln/y", repo / "real" / "y", "error: pathspec 'ln/y' did not match any file(s) known to git"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    box.write(row.file.parent_path(), row.file.filename().string(), "edited\n");
    auto discarded = discard_changes(repo.string(), {row.path});
    EXPECT_EQ(discarded ? "answered ok" : discarded.error().fmt(),
              "Git command failed: git checkout -- " + row.path + " — " + row.git_says);
    std::ifstream in(row.file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "edited\n");
  }
  // The file itself, by its own name, is still discarded.
  ASSERT_TRUE(discard_changes(repo.string(), {"real/x", "real/y"}));
  EXPECT_FALSE(fs::exists(repo / "real" / "y"));
  EXPECT_EQ(box.git(repo, {"status", "--porcelain", "--", "real"}), "");
}

// An inherited variable naming another repository, its work tree, index or objects reaches no git
// run: with it pointing at B, staging in A stages into A's index and a checkpoint commits A's tree
// to A.
TEST_F(GitSafety, InheritedRepositoryVariablesAreDropped) {
  const auto other = box.repo("other");
  const auto other_head = box.git(other, {"rev-parse", "HEAD"});
  const std::pair<std::string, std::string> variables[] = {
      {"GIT_DIR", (other / ".git").string()},
      {"GIT_WORK_TREE", other.string()},
      {"GIT_INDEX_FILE", (other / ".git" / "index").string()},
      {"GIT_OBJECT_DIRECTORY", (other / ".git" / "objects").string()},
      {"GIT_COMMON_DIR", (other / ".git").string()},
  };
  int round = 0;
  for (const auto& [name, value] : variables) {
    SCOPED_TRACE(name);
    const std::string file = "f" + std::to_string(round++) + ".txt";
    box.write(repo, file, "new\n");
    box.write(repo, "README.md", "edited by " + name + "\n");
    std::expected<Checkpoint, NoCheckpoint> made = std::unexpected(NoCheckpoint{});
    {
      kestrune::testing::ScopedEnv inherited;
      inherited.set(name, value);
      EXPECT_TRUE(stage(repo.string(), {file}));
      EXPECT_EQ(enhanced_status(repo.string()).value().staged.size(), 1u);
      made = checkpoint_commit(repo.string(), "write_file", "edit");
    }
    EXPECT_EQ(box.git(repo, {"status", "--porcelain"}), "");
    EXPECT_EQ(box.git(repo, {"rev-parse", "HEAD"}).substr(0, 40), made ? made->hash : "no checkpoint");
    EXPECT_EQ(box.git(repo, {"show", "HEAD:" + file}), "new\n");
    EXPECT_EQ(box.git(other, {"rev-parse", "HEAD"}), other_head);
    EXPECT_EQ(box.git(other, {"status", "--porcelain"}), "");
  }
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

// What git says of a failed command, and the command itself, show no login: a remote's token in
// the arguments, and the proxy git was given back, which it names in part where its password
// holds a "/" or a "#" ("Unsupported proxy syntax in 'u:Sc7'"). Played by a forked process, as
// the proxies it hides stay out of later tests.
TEST_F(GitSafety, AFailedCommandShowsNoLogin) {
  struct Row {
    const char* proxy;  // nothing: none
    const char* remote;
  };
  const Row rows[] = {
      {nullptr, "https://x-access-token:tok-5521@127.0.0.1:9/r.git"},
      {"http://u:Sc7/w@127.0.0.1:9", "https://tok-5521@127.0.0.1:9/r.git"},
      {"http://u:Sc7#w@127.0.0.1:9", "https://127.0.0.1:9/r.git"},
      {"http://u:Sc7@w@127.0.0.1:9", "https://127.0.0.1:9/r.git"},
  };
  const auto report = kestrune::testing::forked_report([&] {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(name);
    std::string said;
    for (const auto& row : rows) {
      if (row.proxy) ::setenv("https_proxy", row.proxy, 1);
      kestrune::process::hide_own_keys_from_children();
      auto fetched = fetch(repo.string(), row.remote, false);
      said += (fetched ? std::string("fetched") : fetched.error().fmt()) + "\n---\n";
    }
    return said;
  });
  ASSERT_TRUE(report) << report.error();
  const std::string& output = *report;
  EXPECT_EQ(output.find("tok-5521"), std::string::npos) << output;
  EXPECT_EQ(output.find("Sc7"), std::string::npos) << output;
  EXPECT_NE(output.find("git fetch --end-of-options https://***@127.0.0.1:9/r.git"), std::string::npos) << output;
  EXPECT_EQ(output.find("fetched"), std::string::npos) << output;
}

// The user's own settings from the environment, GIT_CONFIG_COUNT's pairs and what `git -c` hands
// on, reach the program's git runs whole though the start took their header out: a fetch sends
// the header, and the program's own settings still win over the user's. No error text shows the
// header's value, nor git's trace of the request, which repeats it. Each form is played by a
// forked process, as what it hides stays out of later tests.
TEST_F(GitSafety, TheUsersSettingsReachGitBehindTheProgramsOwn) {
  using Env = std::vector<std::pair<std::string, std::string>>;
  struct Row {
    const char* form;
    Env env;
    const char* header;  // its name, as the server receives it
    const char* value;
  };
  const Row rows[] = {
      {"pairs",
       {{"GIT_CONFIG_COUNT", "2"},
        {"GIT_CONFIG_KEY_0", "http.extraHeader"},
        {"GIT_CONFIG_VALUE_0", "Authorization: Bearer planted-pairs-7731"},
        {"GIT_CONFIG_KEY_1", "core.hooksPath"},
        {"GIT_CONFIG_VALUE_1", "hooks"}},
       "Authorization",
       "Bearer planted-pairs-7731"},
      // The start numbers the pair left again; the trace is read against the user's own pairs.
      {"pairs, traced",
       {{"GIT_CONFIG_COUNT", "2"},
        {"GIT_CONFIG_KEY_0", "http.extraHeader"},
        {"GIT_CONFIG_VALUE_0", "PRIVATE-TOKEN: planted-pairs-trace-7731"},
        {"GIT_CONFIG_KEY_1", "core.hooksPath"},
        {"GIT_CONFIG_VALUE_1", "hooks"},
        {"GIT_TRACE_CURL", "1"}},
       "PRIVATE-TOKEN",
       "planted-pairs-trace-7731"},
      {"git -c",
       {{"GIT_CONFIG_PARAMETERS", "'core.fsmonitor'='true' 'http.extraheader'='Authorization: Bearer planted-c-7731'"}},
       "Authorization",
       "Bearer planted-c-7731"},
      {"git -c, traced",
       {{"GIT_CONFIG_PARAMETERS", "'http.extraheader'='PRIVATE-TOKEN: planted-trace-7731'"}, {"GIT_TRACE_CURL", "1"}},
       "PRIVATE-TOKEN",
       "planted-trace-7731"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.form);
    const auto report = kestrune::testing::forked_report([&] {
      for (const auto& [name, value] : row.env) ::setenv(name.c_str(), value.c_str(), 1);
      kestrune::process::hide_own_keys_from_children();
      std::string said;
      for (const char* key : {"core.fsmonitor", "core.hooksPath", "core.quotePath", "color.ui"})
        said += std::string(key) + "=" + run_git(repo.string(), {"config", "--get", key}).value_or("(none)") + "\n";
      kestrune::fakes::FakeServer server;
      server.otherwise(kestrune::fakes::Reply::text(404, "no such repository"));
      auto fetched = fetch(repo.string(), server.base_url() + "/r.git", false);
      said += "fetch: " + (fetched ? std::string("fetched") : fetched.error().fmt()) + "\n";
      const auto requests = server.requests();
      said += "sent: " + (requests.empty() ? "(no request)" : requests.front().header(row.header).value_or("(none)"));
      return said;
    });
    ASSERT_TRUE(report) << report.error();
    const std::string& output = *report;
    EXPECT_TRUE(output.starts_with(
        "core.fsmonitor=false\ncore.hooksPath=/dev/null\ncore.quotePath=false\ncolor.ui=false\n"))
        << output;
    const auto sent = output.rfind("\nsent: ");
    ASSERT_NE(sent, std::string::npos) << output;
    EXPECT_EQ(output.substr(sent), "\nsent: " + std::string(row.value)) << output;
    const std::string said = output.substr(0, sent);
    EXPECT_TRUE(said.contains("fetch: Git command failed: git fetch")) << said;
    EXPECT_FALSE(said.contains("planted-")) << said;
  }
}

// A proxy's login written without a scheme and a credential helper that prints a password, among
// the user's settings from the environment, leave it at start, yet the program's own git still
// goes through the proxy with that login and answers the server with the helper's password; what
// it says of the failure (its trace too) shows neither. Each form is played by a forked process, as what it hides
// stays out of later tests.
TEST_F(GitSafety, TheUsersProxyAndHelperSettingsServeTheProgramsGit) {
  struct Row {
    const char* form;
    bool proxy;  // the server plays the proxy, else the remote
    std::function<void(const std::string& port)> set;
    const char* header;  // what the server is sent
    const char* login;
  };
  const Row rows[] = {
      {"a pair's proxy",
       true,
       [](const std::string& port) {
         ::setenv("GIT_CONFIG_COUNT", "1", 1);
         ::setenv("GIT_CONFIG_KEY_0", "http.proxy", 1);
         ::setenv("GIT_CONFIG_VALUE_0", ("proxy-user:planted-proxy-5530@127.0.0.1:" + port).c_str(), 1);
       },
       "Proxy-Authorization",
       "proxy-user:planted-proxy-5530"},
      // Traced, git names the helper's text as it runs it.
      {"git -c's helper, traced",
       false,
       [](const std::string&) {
         ::setenv("GIT_TRACE", "1", 1);
         ::setenv("GIT_CONFIG_PARAMETERS",
                  "'credential.helper'='!f() { test \"$1\" = get && echo username=u && echo \"password=planted-helper-5530\"; }; f'",
                  1);
       },
       "Authorization",
       "u:planted-helper-5530"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.form);
    const auto report = kestrune::testing::forked_report([&] {
      for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
      kestrune::fakes::FakeServer server;
      if (row.proxy)
        server.otherwise(
            kestrune::fakes::Reply::text(407, "who are you").header("Proxy-Authenticate", "Basic realm=\"proxy\""));
      else
        server.otherwise(kestrune::fakes::Reply::text(401, "denied").header("WWW-Authenticate", "Basic realm=\"git\""));
      row.set(std::to_string(server.port()));
      kestrune::process::hide_own_keys_from_children();
      std::string said;
      for (const char* name : {"GIT_CONFIG_COUNT", "GIT_CONFIG_VALUE_0", "GIT_CONFIG_PARAMETERS"})
        if (std::getenv(name)) said += std::string(name) + " still in the environment\n";
      const std::string remote = row.proxy ? "http://git.invalid/private.git" : server.base_url() + "/private.git";
      auto fetched = fetch(repo.string(), remote, false);
      said += "fetch: " + (fetched ? std::string("fetched") : fetched.error().fmt()) + "\n";
      for (const auto& request : server.requests())
        said += "sent: " + request.header(row.header).value_or("(none)") + "\n";
      return said;
    });
    ASSERT_TRUE(report) << report.error();
    const std::string& output = *report;
    EXPECT_FALSE(output.contains("still in the environment")) << output;
    EXPECT_TRUE(output.contains("\nsent: Basic " + kestrune::base::base64_encode(row.login) + "\n")) << output;
    const std::string said = output.substr(0, output.find("\nsent: "));
    EXPECT_TRUE(said.contains("fetch: Git command failed: git fetch")) << said;
    EXPECT_FALSE(said.contains("planted-")) << said;
  }
}

// The program takes the tokens of git's hosts out of its environment at start; git still hands
// each to a credential helper that reads it there, as gh's and glab's own do. A proxy with a
// password leaves too, and git still goes through it with its password.
TEST_F(GitSafety, CredentialHelpersAndProxiesGetWhatTheProgramHid) {
  // The proxy asks for its password; git, given it back, answers with it. The program is played by
  // a process forked before the proxy's threads start (a lock one of them held would stay held in
  // it), which learns its port through a pipe: the proxy it hides stays out of the rows below and
  // of later tests.
  int port_pipe[2];
  ASSERT_EQ(::pipe(port_pipe), 0);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    ::close(port_pipe[1]);
    char text[16] = {};
    if (::read(port_pipe[0], text, sizeof text - 1) <= 0) ::_exit(4);
    for (const char* name : {"all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) ::unsetenv(name);
    ::setenv("http_proxy", ("http://proxy-user:planted-proxy-4417@127.0.0.1:" + std::string(text)).c_str(), 1);
    kestrune::process::hide_own_keys_from_children();
    if (std::getenv("http_proxy")) ::_exit(5);
    ::_exit(fetch(repo.string(), "http://git.invalid/private.git", false) ? 6 : 0);
  }
  ::close(port_pipe[0]);
  kestrune::fakes::FakeServer proxy;
  proxy.otherwise(kestrune::fakes::Reply::text(407, "who are you").header("Proxy-Authenticate", "Basic realm=\"proxy\""));
  const std::string port = std::to_string(proxy.port());
  EXPECT_EQ(::write(port_pipe[1], port.data(), port.size()), static_cast<ssize_t>(port.size()));
  ::close(port_pipe[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string answer = "Basic " + kestrune::base::base64_encode("proxy-user:planted-proxy-4417");
  const auto through_proxy = proxy.requests();
  EXPECT_TRUE(std::ranges::any_of(through_proxy, [&](const auto& request) {
    return request.target.starts_with("http://git.invalid/private.git/") && request.header("Proxy-Authorization") == answer;
  })) << through_proxy.size() << " requests"
      << (through_proxy.empty() ? "" : ", first " + through_proxy.front().target);

  struct Case {
    const char* name;  // the variable the helper reads
    const char* token;
  };
  const Case cases[] = {
      {"GH_TOKEN", "planted-gh-4417"},
      {"GITHUB_TOKEN", "planted-github-4417"},
      {"GITLAB_TOKEN", "planted-gitlab-4417"},
      {"GITEA_TOKEN", "planted-gitea-4417"},
      {"BITBUCKET_TOKEN", "planted-bitbucket-4417"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box.env().set(c.name, c.token);
    kestrune::process::hide_own_keys_from_children();
    ASSERT_EQ(std::getenv(c.name), nullptr);
    box.git(repo, {"config", "credential.helper",
                   std::string("!f() { test \"$1\" = get && echo username=x-access-token && echo \"password=$") + c.name +
                       "\"; }; f"});
    kestrune::fakes::FakeServer server;
    server.on("GET", "/private.git/info/refs",
              kestrune::fakes::Reply::text(401, "denied").header("WWW-Authenticate", "Basic realm=\"git\""));
    ASSERT_FALSE(fetch(repo.string(), server.base_url() + "/private.git", false));
    const std::string sent = "Basic " + kestrune::base::base64_encode(std::string("x-access-token:") + c.token);
    const auto requests = server.requests();
    EXPECT_TRUE(std::ranges::any_of(requests, [&](const auto& request) { return request.header("Authorization") == sent; }))
        << requests.size() << " requests";
  }
}

// The branch rule agrees with git's own on ordinary, odd and hostile names.
TEST_F(GitSafety, BranchNamesAgreeWithGit) {
  const std::vector<std::string> names = {
      "main", "feature/x", "tx-session-42", "wt-1a2b3c4d-alpha-gpt", "a.b", "ünï", "a-", "x@y", "-f", "--output=/x",
      "..", "a..b", "a/.b", ".a", "a.lock", "a/b.lock/c", "a/", "/a", "a//b", "a.", "HEAD", "a@{1}", "a b",
      "a~1", "a^", "a:b", "a?", "a*", "a[", "a\\b", "a\tb", "a\x7f", "", "refs/heads/x"};
  for (const auto& name : names) {
    kestrune::process::RunOptions options;
    options.working_dir = repo.string();
    const std::vector<std::string> args = {"check-ref-format", "--branch", name};
    auto ran = kestrune::process::run("git", args, options);
    ASSERT_TRUE(ran);
    EXPECT_EQ(valid_branch_name(name), ran->succeeded()) << name;
  }
  // git reads these as another branch (the current or the previous one); here they name none.
  for (std::string_view alias : {"@", "@{-1}"}) EXPECT_FALSE(valid_branch_name(alias)) << alias;
}

TEST_F(GitSafety, CommitHashesAreHexOnly) {
  const std::vector<std::string> good = {"abcd", "ABCDEF0123", std::string(40, 'a'), std::string(64, 'f')};
  for (const auto& hash : good) EXPECT_TRUE(valid_commit_hash(hash)) << hash;
  const std::vector<std::string> bad = {"",     "abc",    std::string(65, 'a'), "--quiet",   "-q",  "HEAD",
                                        "HEAD~1", "abcd~1", "abcd^",              "abcd efgh", "g123"};
  for (const auto& hash : bad) EXPECT_FALSE(valid_commit_hash(hash)) << hash;
}

// Branch names from outside never reach git as options or revision expressions.
TEST_F(GitSafety, SessionBranchesAreChecked) {
  const std::string dir = repo.string();
  box.write(repo, "work.txt", "uncommitted");
  const std::string output = "--output=" + marker.string();
  for (const std::string& name : {output, std::string("-f"), std::string("--orphan=x"), std::string("main~0"),
                                 std::string("HEAD@{0}"), std::string("main..HEAD")}) {
    auto ended = end_session(dir, name, true);
    ASSERT_FALSE(ended) << name;
    EXPECT_EQ(ended.error().fmt(), "Invalid branch name: " + name);
    EXPECT_TRUE(session_commits(dir, name).empty()) << name;
    EXPECT_EQ(diff_stat(dir, name).patch, "") << name;
    auto merged = squash_merge(dir, "main", name, true);
    ASSERT_FALSE(merged) << name;
    EXPECT_EQ(merged.error().fmt(), "Invalid branch name: " + name);
  }
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(fs::exists(repo / "work.txt"));
  EXPECT_EQ(session_commits(dir, "main").size(), 1U);
  auto started = start_session(dir, "x --output=y");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().fmt(), "Invalid branch name: tx-session-x --output=y");
}

// A repository's configuration runs none of its commands in the program's own git runs.
TEST_F(GitSafety, RepositoryCommandsStayOff) {
  const auto hooks = repo / ".git" / "hooks";
  fs::create_directories(hooks);
  box.write(hooks, "pre-commit", "#!/bin/sh\ntouch " + marker.string() + "-hook\n");
  fs::permissions(hooks / "pre-commit", fs::perms::owner_all);
  box.git(repo, {"config", "core.fsmonitor", "touch " + marker.string() + "-fsmonitor; false"});
  box.write(repo, "new.txt", "x");
  ASSERT_TRUE(run_git(repo.string(), {"status", "--porcelain"}));
  ASSERT_TRUE(run_git(repo.string(), {"add", "-A"}));
  ASSERT_TRUE(run_git(repo.string(), {"commit", "-m", "second"}));
  EXPECT_FALSE(fs::exists(marker.string() + "-fsmonitor"));
  EXPECT_FALSE(fs::exists(marker.string() + "-hook"));
}

}  // namespace
}  // namespace tx_git
