// A stand-in for the application in the guardian's test: it starts one child of each kind the
// process layer makes, says "ready" on standard output and waits to be killed, saying
// "guardian <pid>" for the guardian then and for each that takes over after another ended. A
// helper that ignores SIGHUP and SIGTERM stands for a shell that takes no notice of a hang-up.
// Given a tag and a folder, it also runs a model's commands (end_group) that each move a job
// marked with the tag out of their process group, in their cgroups where KESTRUNE_TEST_CALL_ROAD
// is "cgroup", else as the machine allows. With KESTRUNE_TEST_NO_GROUP_HANDLES set, it and all it
// starts see a kernel that signals no group through a process handle. Given "notice", it says the
// page's notice of children no guardian can guard, or "none", and ends; given folders after it, it
// first lets programs run only from those (support/exec_policy.h).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "process/call_containment.h"
#include "process/child_process.h"
#include "process/group_guard.h"
#include "process/kept_child.h"
#include "process/piped_child.h"
#include "support/exec_policy.h"
#include "support/group_signal_filter.h"
#include "support/leaving_jobs.h"

extern char** environ;

using namespace kestrune::process;

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "notice") {
    if (argc > 2 && !kestrune::testing::run_programs_only_from(std::span(argv + 2, argv + argc))) return 3;
    std::printf("%s\n", unguarded_children_notice().value_or("none").c_str());
    return 0;
  }
  const bool no_group_handles = std::getenv("KESTRUNE_TEST_NO_GROUP_HANDLES") != nullptr;
  if (no_group_handles && !kestrune::testing::refuse_group_signals_by_handle()) return 2;
  if (const char* road = std::getenv("KESTRUNE_TEST_CALL_ROAD"); road && std::string_view(road) == "cgroup")
    set_call_containment_for_tests(CallContainment::cgroup);
  // A server spoken to over its streams, with a helper of its own in its group. Where groups are
  // signalled by their ids, the guardian signals one only while its first process runs (a later
  // process may have its number since), so a first process that ends as soon as its input does
  // races the guardian, and what is left of its group is left, as documented: there the server
  // reads its input to the end and waits on, and what is tested is that its group is hung up.
  const std::vector<std::string> server = {
      "-c", no_group_handles ? "sleep 1000 & echo up; cat; exec sleep 1000" : "sleep 1000 & echo up; exec cat"};
  auto piped = PipedChild::start("sh", server);
  if (!piped || !std::holds_alternative<std::string>((*piped)->read_line(std::chrono::seconds(30)))) return 2;
  // A browser-like child kept for the whole run.
  auto kept = start_kept("sleep", std::vector<std::string>{"1000"});
  // Commands that are still running: one ends on SIGTERM, one only on SIGKILL.
  std::mutex mutex;
  std::condition_variable said;
  int up = 0;
  std::vector<std::thread> commands;
  struct Command {
    std::string line;
    bool held = false;  // a model's, ended with its group and what left it
  };
  std::vector<Command> lines = {{"sleep 1000 & echo up >&2; wait"}, {"trap '' HUP TERM; echo up >&2; exec sleep 1000"}};
  if (argc > 2) {
    const std::string job = std::string("sleep ") + argv[1];
    for (const auto& leaving : kestrune::testing::jobs_leaving_the_group(job, argv[2]))
      lines.push_back({leaving.line + "\necho up >&2; exec " + job, true});
  }
  for (const auto& command : lines) {
    commands.emplace_back([&, command] {
      RunOptions options;
      options.end_group = command.held;
      options.timeout = std::chrono::hours(1);
      options.on_stderr_line = [&](std::string_view) {
        std::lock_guard lock(mutex);
        ++up;
        said.notify_all();
      };
      const std::vector<std::string> args = {"-c", command.line};
      (void)run(command.held ? "bash" : "sh", args, options);
    });
  }
  if (!kept) return 2;
  // A child whose hang-up comes from elsewhere, as a terminal's shell gets it from its terminal's
  // holder: the guardian only kills it, after the grace. It notes any other signal it gets in the
  // file KESTRUNE_TEST_SIGNAL_LOG names, and takes no notice of it.
  if (const char* log = std::getenv("KESTRUNE_TEST_SIGNAL_LOG")) {
    const std::string script = "trap 'echo HUP >>\"$0\"' HUP; trap 'echo TERM >>\"$0\"' TERM; echo up; "
                               "exec >/dev/null; while :; do sleep 1; done";
    std::string words[] = {"sh", "-c", script, log};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
    int up[2];
    if (::pipe2(up, O_CLOEXEC) != 0) return 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, up[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(up[1]);
    if (error != 0) return 2;
    guard_child(pid, GuardEnding::kill_leftover);
    // Its traps are set once it says so.
    char said[3] = {};
    if (::read(up[0], said, sizeof said) != 3) return 2;
    ::close(up[0]);
  }
  {
    std::unique_lock lock(mutex);
    said.wait(lock, [&] { return up == static_cast<int>(lines.size()); });
  }
  std::printf("ready\n");
  for (pid_t told = -1;;) {
    if (const pid_t now = guardian_pid(); now != told && now > 0) {
      std::printf("guardian %d\n", static_cast<int>(now));
      told = now;
    }
    std::fflush(stdout);
    // A new guardian is looked for again and again: it has nothing to say when it starts.
    ::poll(nullptr, 0, 10);
  }
}
