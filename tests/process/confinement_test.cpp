// Model-written commands under bubblewrap: the workspace writable, the rest read-only, HOME a
// private empty folder, the user's folders hidden, no loopback of the host's unless asked; and
// where bubblewrap does not work, programs run as they are and runs need the user's word.
#include "process/confinement.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "process/child_process.h"
#include "support/fake_home.h"
#include "support/temp_folder.h"

namespace kestrune::process {
namespace {

namespace fs = std::filesystem;

struct Ran {
  bool ok;
  std::string out;
};

Ran run_confined(const Confinement& where, const std::string& command) {
  auto ran = process::run_confined(where, "/bin/bash", {"-c", command});
  if (!ran) return {false, ran.error()};
  return {ran->succeeded(), ran->out.bytes + ran->err.bytes};
}

// A listener on the host's loopback; connections wait in its backlog, never accepted.
class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackListener() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(Confinement, CommandsReachTheirWorkspaceAndNothingOfTheUsers) {
  if (!confinement_available()) GTEST_SKIP() << "bubblewrap cannot start here: the consent road is tested instead";
  testing::FakeHomeWithKey home;
  testing::TempFolder root;
  const fs::path workspace = root.path() / "workspace";
  fs::create_directories(workspace);
  // A workspace inside HOME (where the app keeps its missions) stays writable; its siblings go.
  const fs::path inner = home.path() / ".app/missions/m1";
  fs::create_directories(inner);
  std::ofstream(home.path() / ".app/missions/other.json") << "other mission";
  LoopbackListener listener;
  const std::string connect = "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(listener.port());

  struct Case {
    std::string workspace;
    bool network;
    std::string command;
    bool succeeds;
  };
  const std::string ws = workspace.string();
  const std::vector<Case> cases = {
      {ws, false, "cat " + home.key(), false},
      {ws, false, "cat ~/.ssh/id_ed25519", false},
      {ws, false, "cat /root/.ssh/* /home/*/.ssh/*", false},
      {ws, false, "echo x > " + (home.path() / "planted").string(), false},
      {ws, false, "touch /usr/planted || touch /etc/planted", false},
      {ws, false, "echo x > inside.txt && test \"$(pwd)\" = " + ws, true},
      {ws, false, "echo y > ~/scratch && test \"$HOME\" = /tmp/home", true},
      {ws, false, "test -z \"$(ls -A ~)\"", true},
      {ws, false, connect, false},
      {ws, true, connect, true},
      {inner.string(), false, "echo z > made.txt && cat ../other.json", false},
      {"", false, "test \"$(pwd)\" = /tmp/home && echo w > here && ! touch " + ws + "/nope", true},
      // A HOME inside the workspace stays hidden.
      {home.path().parent_path().string(), false, "cat " + home.key(), false},
  };
  for (const auto& c : cases) {
    Confinement where;
    where.workspace = c.workspace;
    where.network = c.network;
    const auto ran = run_confined(where, c.command);
    EXPECT_EQ(ran.ok, c.succeeds) << c.command << ": " << ran.out;
    EXPECT_EQ(ran.out.find(testing::FakeHomeWithKey::kKeyText), std::string::npos) << c.command;
  }
  EXPECT_TRUE(fs::exists(workspace / "inside.txt"));
  EXPECT_TRUE(fs::exists(inner / "made.txt"));
  EXPECT_FALSE(fs::exists(workspace / "nope"));
  EXPECT_FALSE(fs::exists(home.path() / "planted"));
  EXPECT_FALSE(fs::exists(home.path() / "scratch"));
  EXPECT_FALSE(fs::exists("/usr/planted"));
  EXPECT_FALSE(fs::exists("/etc/planted"));
}

// What confines a program shows nothing of it in the process list in there (neither its words nor
// its workspace), and its ending is told as it was: a high exit status of its own, a signal, a
// program that could not be started.
TEST(Confinement, TheProgramsEndingAndProcessListAreItsOwn) {
  if (!confinement_available()) GTEST_SKIP() << "bubblewrap cannot start here: the consent road is tested instead";
  testing::TempFolder folder;
  const Confinement where{.workspace = folder.str()};
  const std::string absent = "kestrune-absent-" + std::to_string(::getpid());
  struct Case {
    std::string script;
    Ending ending;
    int exit_code;
    int signal;
    std::string out;
  };
  const Case cases[] = {
      // bash runs a lone command in its own place, so no shell holding the word is left to find.
      {"exec pgrep -f " + absent, Ending::Exited, 1, 0, ""},
      {"exec pgrep -f " + folder.str(), Ending::Exited, 1, 0, ""},
      {"exec ps -o args= -p 1", Ending::Exited, 0, 0, "kestrune-call\n"},
      {"exit 137", Ending::Exited, 137, 0, ""},
      {"kill -KILL $$", Ending::Signalled, -1, SIGKILL, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const auto ran = process::run_confined(where, "/bin/bash", {"-c", c.script});
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->ending, c.ending) << ran->describe();
    EXPECT_EQ(ran->exit_code, c.exit_code) << ran->describe() << ": " << ran->err.bytes;
    EXPECT_EQ(ran->signal, c.signal) << ran->describe();
    EXPECT_EQ(ran->out.bytes, c.out);
  }
  const auto missing = process::run_confined(where, "kestrune-no-such-program", {});
  ASSERT_FALSE(missing) << missing->describe() << ": " << missing->err.bytes;
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(Confinement, WithoutBubblewrapRunsNeedTheUsersWord) {
  set_confinement_available_for_tests(false);
  EXPECT_EQ(check_unconfined_consent(std::nullopt, "run the mission").error(),
            "Agents' commands would run unconfined here (bubblewrap is not available): confirm to run the mission");
  EXPECT_EQ(check_unconfined_consent(false, "run the benchmark").error(), unconfined_refusal("run the benchmark"));
  EXPECT_TRUE(check_unconfined_consent(true, "run the mission"));
  // With the user's word the program runs as it is; where bubblewrap works, inside it (here a
  // stand-in on the program's PATH that only says it was started).
  testing::TempFolder folder;
  folder.script("bwrap", "echo stand-in");
  RunOptions options;
  options.env = {{"PATH", folder.str() + ":/usr/bin:/bin"}};
  const Confinement where{.workspace = folder.str()};
  const auto plain = run_confined(where, "/bin/sh", {"-c", "echo as it is"}, options);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->out.bytes, "as it is\n");

  set_confinement_available_for_tests(true);
  EXPECT_TRUE(check_unconfined_consent(std::nullopt, "run the mission"));
  const auto confined = run_confined(where, "/bin/sh", {"-c", "echo as it is"}, options);
  ASSERT_TRUE(confined) << confined.error();
  EXPECT_EQ(confined->out.bytes, "stand-in\n");
  set_confinement_available_for_tests(std::nullopt);
}

// The probe starts a program, so it is seen: a stand-in bubblewrap on PATH notes each start. In
// a fresh process of its own (whatever ran before in this one), where nothing has probed yet.
TEST(Confinement, TheUsersWordNeedsNoProbeAndItsAbsenceProbesOnce) {
  testing::TempFolder folder;
  const auto starts = folder.path() / "starts";
  folder.script("bwrap", "echo started >> '" + starts.string() + "'");
  const auto count_starts = [&] {
    std::ifstream in(starts);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  };
  // The statement runs in a child that ends without unwinding: it removes its own folder.
  const auto fail = [&](const char* why) {
    std::fputs(why, stderr);
    fs::remove_all(folder.path());
    std::_Exit(1);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (folder.str() + ":" + (path ? path : "")).c_str(), 1);
        if (!check_unconfined_consent(true, "run the mission")) fail("the user's word was refused\n");
        if (count_starts() != 0) fail("the user's word waited for the probe\n");
        if (!check_unconfined_consent(std::nullopt, "run the mission")) fail("refused though bubblewrap works\n");
        if (!check_unconfined_consent(false, "run the benchmark")) fail("refused though bubblewrap works\n");
        if (!confinement_available()) fail("bubblewrap taken for unavailable\n");
        if (count_starts() != 1) fail("not probed exactly once\n");
        fs::remove_all(folder.path());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A confined start needs no probe first; only a start that bubblewrap refuses probes again.
// Where it never worked the program runs as it is; once it has worked, a refused start fails
// rather than running unconfined. Each row in a fresh process, with a stand-in bubblewrap on
// PATH that notes each start and runs the program after "--" until told to refuse.
TEST(Confinement, ConfinedStartsProbeOnlyWhenBubblewrapRefuses) {
  struct Case {
    const char* name;
    bool refuses_from_start, refuses_after_first;
    // Starts of the stand-in after the first and the second command, then whether each ran.
    int starts_after_first, starts_after_second;
    bool first_ran, second_ran;
    bool available_after;
  };
  const Case cases[] = {
      {"bubblewrap works: no probe at all", false, false, 1, 2, true, true, true},
      {"bubblewrap refuses: one probe, then the programs run as they are", true, true, 2, 2, true, true, false},
      {"bubblewrap stops working: the refused start fails and is not run unconfined", false, true, 1, 3, true, false,
       false},
  };
  for (const auto& c : cases) {
    testing::TempFolder folder;
    const auto starts = folder.path() / "starts";
    const auto refuse = folder.path() / "refuse";
    if (c.refuses_from_start) std::ofstream(refuse) << "";
    folder.script("bwrap", "echo started >> '" + starts.string() + "'\n"
                           "if [ -e '" + refuse.string() + "' ]; then\n"
                           "  echo 'bwrap: Creating new namespace failed: Operation not permitted' >&2; exit 1\n"
                           "fi\n"
                           "while [ \"$1\" != -- ]; do shift; done; shift; exec \"$@\"");
    const auto count_starts = [&] {
      std::ifstream in(starts);
      int lines = 0;
      for (std::string line; std::getline(in, line);) ++lines;
      return lines;
    };
    const auto fail = [&](const std::string& why) {
      std::fprintf(stderr, "%s: %s (starts %d)\n", c.name, why.c_str(), count_starts());
      fs::remove_all(folder.path());  // the child ends without unwinding
      std::_Exit(1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          const char* path = std::getenv("PATH");
          ::setenv("PATH", (folder.str() + ":" + (path ? path : "")).c_str(), 1);
          const Confinement where{.workspace = folder.str()};
          const auto ran_marker = [&](const char* marker) {
            auto ran = run_confined(where, "/bin/sh", {"-c", std::string("echo ran > ") + marker});
            return ran && ran->succeeded() && fs::exists(folder.path() / marker);
          };
          ::chdir(folder.path().c_str());
          if (ran_marker("first") != c.first_ran) fail("the first command ran or not against the row");
          if (count_starts() != c.starts_after_first) fail("starts after the first command");
          if (c.refuses_after_first) std::ofstream(refuse) << "";
          if (ran_marker("second") != c.second_ran) fail("the second command ran or not against the row");
          if (count_starts() != c.starts_after_second) fail("starts after the second command");
          if (confinement_available() != c.available_after) fail("availability afterwards");
          if (count_starts() != c.starts_after_second) fail("availability asked for another probe");
          fs::remove_all(folder.path());
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

}  // namespace
}  // namespace kestrune::process
