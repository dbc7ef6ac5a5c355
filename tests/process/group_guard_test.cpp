// Children do not outlive a process that ends without running its exit hooks (kill -9, or a
// signal it does not handle): a stand-in for the application starts one child of each kind the
// process layer makes, is killed, and every process it had under it ends; also when another
// program killed its guardian (and the browser's own watcher) first.
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "process/call_containment.h"
#include "process/child_process.h"
#include "process/group_guard.h"
#include "process/program_lookup.h"
#include "support/descendant_watch.h"
#include "support/exec_policy.h"
#include "support/proc_parent.h"
#include "support/stand_in.h"
#include "support/temp_folder.h"

namespace {

// Every process below `root` (its children, theirs, and so on), read from /proc.
std::vector<pid_t> descendants(pid_t root) {
  std::multimap<pid_t, pid_t> children_of;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (const auto parent = kestrune::testing::proc_parent(name)) children_of.emplace(*parent, std::stoi(name));
  }
  std::vector<pid_t> found;
  std::vector<pid_t> next = {root};
  while (!next.empty()) {
    const pid_t pid = next.back();
    next.pop_back();
    for (auto [it, end] = children_of.equal_range(pid); it != end; ++it) {
      found.push_back(it->second);
      next.push_back(it->second);
    }
  }
  return found;
}

using kestrune::testing::next_line;
using Helper = kestrune::testing::StandIn;

// The helper's next line that `is_own` takes: the process layer's log lines come on the same
// output, as the application's do, and a logged message may hold lines of its own (a program's
// error output).
template <typename Own>
std::optional<std::string> next_own_line(int fd, Own is_own) {
  while (auto line = next_line(fd, std::chrono::seconds(60)))
    if (is_own(*line)) return line;
  return std::nullopt;
}

bool is_ready(const std::string& line) { return line == "ready"; }

// `tag` and `folder`, when given: the helper also runs a model's commands whose jobs, marked with
// the tag, left their groups; in cgroups of their own when `cgroup_road`.
// `signal_log`: where the helper's child that only the guardian's kill may end notes any other signal.
// `no_group_handles`: the helper and all it starts see a kernel that signals no group through a
// process handle (support/group_signal_filter.h).
Helper start_helper(const std::string& signal_log, const std::string& tag = {}, const std::string& folder = {},
                    bool cgroup_road = false, bool no_group_handles = false) {
  std::vector<std::string> words;
  if (!tag.empty()) words = {tag, folder};
  std::vector<std::string> env;
  if (cgroup_road) env.emplace_back("KESTRUNE_TEST_CALL_ROAD=cgroup");
  if (no_group_handles) env.emplace_back("KESTRUNE_TEST_NO_GROUP_HANDLES=1");
  if (!signal_log.empty()) env.emplace_back("KESTRUNE_TEST_SIGNAL_LOG=" + signal_log);
  return kestrune::testing::start_stand_in(KESTRUNE_GUARDED_CHILDREN, words, env);
}

// "guardian <pid>" lines until one names another guardian than `known`.
pid_t next_guardian(int fd, pid_t known) {
  while (auto line = next_line(fd, std::chrono::seconds(60))) {
    if (!line->starts_with("guardian ")) continue;
    const pid_t pid = std::stoi(line->substr(9));
    if (pid != known) return pid;
  }
  return -1;
}

void kill_and_wait(pid_t pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  pollfd ended{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&ended, 1, 60'000), 1);
  ::close(fd);
}

// A process handle for each of `processes` that has not ended yet, by its id.
std::map<pid_t, int> handles_of(const std::vector<pid_t>& processes) {
  std::map<pid_t, int> handles;
  for (const pid_t pid : processes) {
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) handles[pid] = static_cast<int>(fd);
  }
  return handles;
}

// Waits for the end of each process `waiting` holds a handle of (handles_of), and fails for each
// still there after the bound, which only keeps a survivor from hanging the test.
void expect_each_ends(std::map<pid_t, int>& waiting) {
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!waiting.empty() && std::chrono::steady_clock::now() < bound) {
    std::vector<pollfd> fds;
    for (const auto& [pid, fd] : waiting) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
    for (const auto& ready : fds) {
      if (!ready.revents) continue;
      for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        if (it->second != ready.fd) continue;
        ::close(it->second);
        waiting.erase(it);
        break;
      }
    }
  }
  for (const auto& [pid, fd] : waiting) {
    ADD_FAILURE() << pid << " (" << kestrune::testing::proc_command_line(pid) << ") outlived the helper";
    ::kill(pid, SIGKILL);
    ::close(fd);
  }
  waiting.clear();
}

TEST(GroupGuard, NoChildOutlivesAProcessKilledWithoutItsExitHooks) {
  struct Case {
    const char* name;
    int signal;
    bool guardian_killed = false;
    bool watcher_killed = false;
    bool guardian_stopped = false;
    // Commands of a model that each moved a job out of their group run too; in their cgroups.
    bool leaving = false;
    bool cgroups = false;
    bool guardian_traced = false;  // another program traces the guardian and holds it
    bool no_group_handles = false;  // a kernel before 6.9: groups are signalled by their ids
  };
  const Case cases[] = {
      {"kill -9", SIGKILL},
      {"SIGTERM", SIGTERM},
      {"kill -9 after the guardian was killed", SIGKILL, true},
      {"kill -9 after the guardian and the browser's watcher were killed", SIGKILL, true, true},
      // A stopped guardian would end nothing, and would hold up every later start: it is replaced.
      {"kill -9 after the guardian was stopped", SIGKILL, false, false, true},
      // Each model's command runs in a pid namespace of its own that ends with the app.
      {"kill -9 with jobs that left their calls' groups", SIGKILL, false, false, false, true},
      {"SIGTERM with jobs that left their calls' groups", SIGTERM, false, false, false, true},
      // Where bubblewrap cannot start, the guardian kills each call's cgroup.
      {"kill -9 with jobs that left their calls' groups, in cgroups", SIGKILL, false, false, false, true, true},
      {"kill -9 after the guardian was killed, jobs in cgroups", SIGKILL, true, false, false, true, true},
      // A guardian held under a debugger ends nothing: it is replaced too.
      {"kill -9 after the guardian was traced", SIGKILL, false, false, false, true, false, true},
      {"kill -9 after the guardian was traced, jobs in cgroups", SIGKILL, false, false, false, true, true, true},
      {"kill -9 where no group is signalled through a handle", SIGKILL, false, false, false, true, false, false, true},
      // A group signalled by its id is hung up first, the cgroups' kills notwithstanding.
      {"kill -9 with jobs in cgroups, no group signalled through a handle", SIGKILL, false, false, false, true, true,
       false, true},
      {"kill -9 after the guardian was killed, no group signalled through a handle", SIGKILL, true, false, false,
       false, false, false, true},
  };
  const std::string tag = kestrune::testing::run_tag("1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.cgroups && !kestrune::process::call_cgroups_available()) {
      std::printf("skipped (no cgroup below this process's can be made here): %s\n", c.name);
      continue;
    }
    kestrune::testing::TempFolder folder;
    const std::string signal_log = folder.str() + "/signals";
    const Helper helper = c.leaving ? start_helper(signal_log, tag, folder.str(), c.cgroups, c.no_group_handles)
                                    : start_helper(signal_log, {}, {}, false, c.no_group_handles);
    ASSERT_GT(helper.pid, 0);
    ASSERT_EQ(next_own_line(helper.out, is_ready), "ready");
    const pid_t guardian = next_guardian(helper.out, -1);
    ASSERT_GT(guardian, 0);
    if (c.watcher_killed) {
      pid_t watcher = -1;
      for (const pid_t child : descendants(helper.pid))
        if (kestrune::testing::proc_command_line(child).find("read -r word") != std::string::npos) watcher = child;
      ASSERT_GT(watcher, 0);
      kill_and_wait(watcher);
    }
    if (c.guardian_killed) {
      kill_and_wait(guardian);
      // The helper took note and started another, which holds every group now.
      EXPECT_GT(next_guardian(helper.out, guardian), 0) << "no guardian took over";
    }
    if (c.guardian_stopped) {
      const int handle = static_cast<int>(::syscall(SYS_pidfd_open, guardian, 0));
      ASSERT_GE(handle, 0);
      ASSERT_EQ(::kill(guardian, SIGSTOP), 0);
      EXPECT_GT(next_guardian(helper.out, guardian), 0) << "no guardian took over";
      pollfd ended{handle, POLLIN, 0};
      EXPECT_EQ(::poll(&ended, 1, 60'000), 1) << "the stopped guardian was left";
      ::close(handle);
    }
    if (c.guardian_traced) {
      ASSERT_EQ(::ptrace(PTRACE_SEIZE, guardian, nullptr, nullptr), 0) << std::strerror(errno);
      ASSERT_EQ(::ptrace(PTRACE_INTERRUPT, guardian, nullptr, nullptr), 0) << std::strerror(errno);
      EXPECT_GT(next_guardian(helper.out, guardian), 0) << "no guardian took over";
      // The held one was killed; its end comes to this process, its tracer, which reaps it.
      int status = 0;
      pid_t got = -1;
      do got = ::waitpid(guardian, &status, __WALL);
      while (got == guardian && WIFSTOPPED(status));
      EXPECT_EQ(got, guardian);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    const auto children = descendants(helper.pid);
    // The server and its helper, the kept child and its watcher, the commands' shell and sleeps,
    // and the guardian.
    EXPECT_GE(children.size(), c.watcher_killed ? 6u : 7u);
    auto waiting = handles_of(children);
    ASSERT_EQ(::kill(helper.pid, c.signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(helper.pid, &status, 0), helper.pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    ::close(helper.out);
    expect_each_ends(waiting);
    // The child left to the guardian's kill ended by it alone.
    std::ifstream noted(signal_log);
    const std::string signals((std::istreambuf_iterator<char>(noted)), {});
    EXPECT_EQ(signals, "") << "the guardian hung up a child whose hang-up comes from elsewhere";
    // A job that left its group is no longer below the helper once its parent has gone.
    if (c.leaving) {
      const kestrune::testing::DescendantWatch watch;
      EXPECT_EQ(watch.tagged_survivors(tag, std::chrono::seconds(60)), std::vector<std::string>{});
    }
  }
}

// The words for unshare that run `script` with sh as the first process of a user and pid namespace
// of the test's own (and a mount namespace with its own /proc), in which memory files may not be
// run (vm.memfd_noexec=2, which is the namespace's own). The script's first line is "namespace",
// or "refused" where this machine does not let the namespace take that setting; `words` follow
// the script as its $0 and on.
std::vector<std::string> no_runnable_memory_files(const std::string& script, const std::vector<std::string>& words) {
  std::vector<std::string> all = {
      "--user", "--map-root-user", "--pid", "--fork", "--mount-proc", "--kill-child", "/bin/sh", "-c",
      "{ echo 2 > /proc/sys/vm/memfd_noexec && [ \"$(cat /proc/sys/vm/memfd_noexec)\" = 2 ]; } 2>/dev/null || "
      "{ echo refused; exit 0; }; echo namespace; " + script};
  all.insert(all.end(), words.begin(), words.end());
  return all;
}

// Starts unshare with `words` and reads its "namespace"; none, with the reason in `skipped`, where
// the namespace cannot be made or takes no vm.memfd_noexec here.
std::optional<Helper> start_without_runnable_memory_files(const std::vector<std::string>& words, std::string& skipped,
                                                          const std::vector<std::string>& env = {}) {
  const auto unshare = kestrune::process::find_program("unshare", std::string("/usr/bin:/bin"), std::nullopt);
  if (!unshare) {
    skipped = "unshare (util-linux) is not installed";
    return std::nullopt;
  }
  Helper started = kestrune::testing::start_stand_in(*unshare, words, env);
  const auto first = started.pid > 0 ? next_line(started.out, std::chrono::seconds(60)) : std::nullopt;
  if (first == "namespace") return started;
  skipped = first == "refused" ? "this machine does not let a pid namespace of the test's own set vm.memfd_noexec"
                               : "no user and pid namespace can be made here";
  if (started.pid > 0) {
    ::close(started.out);
    ::kill(started.pid, SIGKILL);
    ::waitpid(started.pid, nullptr, 0);
  }
  return std::nullopt;
}

// Where memory files may not be run, the guardian and the first process of each call's namespace
// run all the same: the guardian starts, and once the application is killed every child and every
// job a model's command moved out of its group ends, with the calls in pid namespaces of their own
// and in cgroups. The stand-in is not the namespace's first process, whose end would end
// everything in there by itself.
TEST(GroupGuard, WhereNoMemoryFileMayRunTheGuardianStillEndsEveryChild) {
  struct Case {
    const char* name;
    bool cgroups;
  };
  for (const Case& c : {Case{"calls as the machine allows", false}, Case{"calls in cgroups", true}}) {
    SCOPED_TRACE(c.name);
    if (c.cgroups && !kestrune::process::call_cgroups_available()) {
      std::printf("skipped (no cgroup below this process's can be made here): %s\n", c.name);
      continue;
    }
    const std::string tag = kestrune::testing::run_tag(c.cgroups ? "92" : "91");
    kestrune::testing::TempFolder folder;
    std::string skipped;
    // The tag comes through the environment, so that only the stand-in's own command line holds it.
    std::vector<std::string> env = {"KESTRUNE_TEST_TAG=" + tag};
    if (c.cgroups) env.emplace_back("KESTRUNE_TEST_CALL_ROAD=cgroup");
    auto held = start_without_runnable_memory_files(
        no_runnable_memory_files("\"$0\" \"$KESTRUNE_TEST_TAG\" \"$1\" & { wait $!; } 2>/dev/null; exec sleep 100000",
                                 {KESTRUNE_GUARDED_CHILDREN, folder.str()}),
        skipped, env);
    if (!held) GTEST_SKIP() << skipped;
    const Helper& driver = *held;
    // The namespace goes with its first process, which unshare ends as it is killed.
    struct Ended {
      const Helper& driver;
      ~Ended() {
        ::close(driver.out);
        ::kill(driver.pid, SIGKILL);
        ::waitpid(driver.pid, nullptr, 0);
      }
    } ended{driver};
    ASSERT_EQ(next_own_line(driver.out, is_ready), "ready");
    EXPECT_GT(next_guardian(driver.out, -1), 0) << "no guardian started";
    pid_t helper = -1;
    for (const pid_t pid : descendants(driver.pid))
      if (kestrune::testing::proc_program(pid) == KESTRUNE_GUARDED_CHILDREN) helper = pid;
    ASSERT_GT(helper, 0);
    auto waiting = handles_of(descendants(helper));
    // The server and its helper, the kept child and its watcher, the commands and the guardian.
    EXPECT_GE(waiting.size(), 7u);
    auto helper_end = handles_of({helper});
    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    expect_each_ends(helper_end);
    expect_each_ends(waiting);
    const kestrune::testing::DescendantWatch watch;
    EXPECT_EQ(watch.tagged_survivors(tag, std::chrono::seconds(60)), std::vector<std::string>{});
  }
}

// The page is told when the guardian cannot start: memory files may not be run and every folder a
// program's file could be made in is on a file system that runs no program, or an exec policy
// other than a mount's lets programs run only from the system's folders. Where only memory files
// are refused, it is not.
TEST(GroupGuard, ThePageIsToldWhenTheGuardianCanRunNowhere) {
  struct Case {
    const char* name;
    const char* script;
    bool told;
    bool landlock = false;
  };
  const Case cases[] = {
      {"memory files may not run", "exec \"$0\" notice", false},
      {"nor programs outside the system's folders", "exec \"$0\" notice /usr /bin", true, true},
      // The folder the test's programs are built in stays as it was, though it lies in one of those
      // covered (a checkout in /tmp): kept open, then bound back in its place (from the open folder,
      // which mount must not turn back into its name).
      {"nor files of any folder",
       "keep=; for d in /tmp /var/tmp /dev/shm; do case \"$0\" in \"$d\"/*) "
       "rest=${0#\"$d\"/}; keep=$d/${rest%%/*}; exec 9<\"$keep\" || exit 1;; esac; done; "
       "for d in /tmp /var/tmp /dev/shm; do "
       "[ ! -d \"$d\" ] || mount -t tmpfs -o noexec kestrune-test \"$d\" || exit 1; done; "
       "[ -z \"$keep\" ] || { mkdir -p \"$keep\" && mount --no-canonicalize --bind /proc/self/fd/9 \"$keep\"; } || exit 1; "
       "HOME=/tmp; unset XDG_RUNTIME_DIR; exec \"$0\" notice",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.landlock && !kestrune::testing::landlock_available()) {
      std::printf("skipped (this kernel lets no process restrict its programs with Landlock): %s\n", c.name);
      continue;
    }
    std::string skipped;
    auto held = start_without_runnable_memory_files(no_runnable_memory_files(c.script, {KESTRUNE_GUARDED_CHILDREN}),
                                                    skipped);
    if (!held) GTEST_SKIP() << skipped;
    const auto notice = next_own_line(held->out, [](const std::string& line) {
      return line == "none" || line.starts_with("The app's guardian cannot start here");
    });
    ::close(held->out);
    ::waitpid(held->pid, nullptr, 0);
    ASSERT_TRUE(notice);
    if (c.told) {
      EXPECT_NE(notice->find("the commands agents run and the jobs they start run on after it"), std::string::npos)
          << *notice;
    } else {
      EXPECT_EQ(*notice, "none");
    }
  }
}

// Another program that stops this process's guardian (SIGSTOP) holds up no start: the stopped one,
// which would take no more ids and end nothing, is replaced as a killed one is.
TEST(GroupGuard, ChildrenStillStartWhileAnotherProgramHoldsTheGuardianStopped) {
  using namespace std::chrono_literals;
  ASSERT_TRUE(kestrune::process::run("true", std::vector<std::string>{}, {}));
  const pid_t stopped = kestrune::process::guardian_pid();
  ASSERT_GT(stopped, 0);
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, stopped, 0));
  ASSERT_GE(handle, 0);
  ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
  // Enough starts to fill the guardian's line many times over, were no one reading it.
  auto runs = std::async(std::launch::async, [] {
    for (int i = 0; i < 1000; ++i)
      if (!kestrune::process::run("true", std::vector<std::string>{}, {})) return false;
    return true;
  });
  // A failure guard only: the runs wait on nothing once the guardian is replaced.
  if (runs.wait_for(120s) != std::future_status::ready) {
    ::kill(stopped, SIGCONT);
    runs.wait();
    ADD_FAILURE() << "the starts waited on the stopped guardian";
  }
  EXPECT_TRUE(runs.get());
  pollfd ended{handle, POLLIN, 0};
  EXPECT_EQ(::poll(&ended, 1, 60'000), 1) << "the stopped guardian was left";
  ::close(handle);
  const pid_t now = kestrune::process::guardian_pid();
  EXPECT_GT(now, 0);
  EXPECT_NE(now, stopped);
}

bool kernel_signals_groups_by_handle() {
  const int self = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
  const bool known = ::syscall(SYS_pidfd_send_signal, self, 0, nullptr, 1U << 2) == 0 || errno != EINVAL;
  ::close(self);
  return known;
}

// Once a held child has ended and been reaped, its id may be given to another program of the user,
// even while the guardian still waits out its grace for the others: the guardian signals neither
// that program nor the group of that id it leads, whether the child ended on the guardian's
// hang-up or before this process was killed. Each case runs in a user and pid namespace of its own,
// whose first process hands the id on (reused_ids_main.cpp); all at once, as each waits out a grace.
TEST(GroupGuard, AStrangerGivenAHeldIdWithinTheGraceIsNeverSignalled) {
  const auto unshare = kestrune::process::find_program("unshare", std::string("/usr/bin:/bin"), std::nullopt);
  ASSERT_TRUE(unshare) << "unshare (util-linux) is needed";
  const std::vector<std::string> untouched = {"reused within the grace", "kept child killed", "stranger untouched"};
  struct Case {
    const char* name;
    const char* how;
    bool no_group_handles;  // a kernel before 6.9: groups are signalled by their ids
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"the child ends on the hang-up", "hang-up", false, untouched},
      {"the child had ended before, unreaped", "ended", false, untouched},
      {"the child ends on the hang-up, no group signalled through a handle", "hang-up", true, untouched},
      {"the child had ended before, no group signalled through a handle", "ended", true, untouched},
      // Not less is signalled: what is left in the child's group after the child ended (which
      // keeps the id from being taken) is still reached through the child's handle.
      {"what is left of the child's group after it ended", "leftover", false, {"kept child killed", "leftover killed"}},
  };
  std::vector<Helper> drivers;
  const bool group_handles = kernel_signals_groups_by_handle();
  for (const auto& c : cases) {
    if (std::string_view(c.how) == "leftover" && !group_handles) {
      std::printf("skipped (this kernel signals no group through a handle): %s\n", c.name);
      drivers.emplace_back();
      continue;
    }
    std::vector<std::string> words = {"--user",     "--map-root-user",   "--pid",   "--fork", "--mount-proc",
                                      "--kill-child", KESTRUNE_REUSED_IDS, "driver", c.how};
    if (c.no_group_handles) words.emplace_back("no-group-handles");
    drivers.push_back(kestrune::testing::start_stand_in(*unshare, words));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Helper& driver = drivers[i];
    if (std::string_view(c.how) == "leftover" && !group_handles) continue;
    SCOPED_TRACE(c.name);
    ASSERT_GT(driver.pid, 0);
    const bool made = next_line(driver.out, std::chrono::seconds(60)) == "namespace";
    std::vector<std::string> told;
    while (made) {
      auto line = next_line(driver.out, std::chrono::seconds(60));
      if (!line || *line == "done") break;
      told.push_back(std::move(*line));
    }
    ::close(driver.out);
    ::kill(driver.pid, SIGKILL);
    ::waitpid(driver.pid, nullptr, 0);
    if (!made) {
      std::printf("skipped (no user and pid namespace can be made here): %s\n", c.name);
      continue;
    }
    EXPECT_EQ(told, c.told);
  }
}

}  // namespace
