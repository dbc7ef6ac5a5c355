// A stand-in for the application in the guardian's test: it starts one child of each kind the
// process layer makes, says "ready" on standard output and waits to be killed, saying
// "guardian <pid>" for the guardian then and for each that takes over after another ended. A
// helper that ignores SIGHUP and SIGTERM stands for a shell that takes no notice of a hang-up.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "process/child_process.h"
#include "process/group_guard.h"
#include "process/kept_child.h"
#include "process/piped_child.h"

using namespace kestrune::process;

int main() {
  // A server spoken to over its streams, with a helper of its own in its group.
  const std::vector<std::string> server = {"-c", "sleep 1000 & echo up; exec cat"};
  auto piped = PipedChild::start("sh", server);
  if (!piped || !std::holds_alternative<std::string>((*piped)->read_line(std::chrono::seconds(30)))) return 2;
  // A browser-like child kept for the whole run.
  auto kept = start_kept("sleep", std::vector<std::string>{"1000"});
  // Commands that are still running: one ends on SIGTERM, one only on SIGKILL.
  std::mutex mutex;
  std::condition_variable said;
  int up = 0;
  std::vector<std::thread> commands;
  for (const char* line : {"sleep 1000 & echo up >&2; wait", "trap '' HUP TERM; echo up >&2; exec sleep 1000"}) {
    commands.emplace_back([&, line] {
      RunOptions options;
      options.timeout = std::chrono::hours(1);
      options.on_stderr_line = [&](std::string_view) {
        std::lock_guard lock(mutex);
        ++up;
        said.notify_all();
      };
      const std::vector<std::string> args = {"-c", line};
      (void)run("sh", args, options);
    });
  }
  if (!kept) return 2;
  {
    std::unique_lock lock(mutex);
    said.wait(lock, [&] { return up == 2; });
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
