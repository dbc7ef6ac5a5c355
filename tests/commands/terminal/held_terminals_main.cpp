// A stand-in for the application in the terminals' kill -9 test: it opens `tabs` terminals, types
// "sleep <tag><n> &" into tab n, and once each job runs says "job <pid>" for each and "ready"
// on standard output, then waits to be killed. With "kill-holder" another program's kill of the
// first tab's holder comes first (this process kills it, as any program of the user may), and the
// ready waits for the holder that takes its place.
//
// Usage: held_terminals <tag> <tabs> [kill-holder]
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "commands/area_shell.h"
#include "commands/terminal/terminal_command_table.h"
#include "commands/terminal/terminal_manager.h"
#include "support/proc_parent.h"

using namespace std::chrono_literals;
using namespace kestrune;

namespace {

// This process's children whose command line starts with "kestrune-terminal-hold" and ends with
// the shell `shell` (the holder names its shell last).
std::vector<pid_t> holders_of(pid_t shell) {
  std::vector<pid_t> found;
  for (const pid_t pid : testing::own_children()) {
    std::string line = testing::proc_command_line(pid);
    while (line.ends_with(' ')) line.pop_back();
    if (line.starts_with("kestrune-terminal-hold ") && line.ends_with(" " + std::to_string(shell))) found.push_back(pid);
  }
  return found;
}

template <class Ready>
bool wait_until(Ready ready) {
  const auto bound = std::chrono::steady_clock::now() + 60s;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > bound) return false;
    ::poll(nullptr, 0, 10);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string tag = argv[1];
  const int tabs = std::stoi(argv[2]);
  const bool kill_holder = argc > 3 && std::string_view(argv[3]) == "kill-holder";

  auto manager = std::make_shared<commands::terminal::TerminalManager>();
  auto app = testing::make_area_shell({commands::terminal::kCommands},
                                      [&](shell::AppHandle& handle) { handle.manage(manager); });
  std::mutex mutex;
  std::condition_variable changed;
  std::string seen;
  app.shell->set_event_listener([&](std::string_view name, const std::string& payload) {
    if (!name.starts_with("__channel__:")) return;
    std::lock_guard lock(mutex);
    seen += nlohmann::json::parse(payload).get<std::string>();
    changed.notify_all();
  });

  std::vector<pid_t> shells;
  for (int tab = 1; tab <= tabs; ++tab) {
    const auto reply = app.invoke("spawn_terminal", {{"name", "tab"}, {"onOutput", "__CHANNEL__:" + std::to_string(tab)}});
    if (!reply.ok) return 3;
    const auto info = nlohmann::json::parse(reply.json);
    shells.push_back(info.value("pid", -1));
    const std::string line = "sleep " + tag + std::to_string(tab) + " & echo \"job" + std::to_string(tab) + "=$!;\"\r";
    if (!app.invoke("send_terminal_input", {{"sessionId", info["id"]}, {"data", line}}).ok) return 3;
  }
  std::vector<pid_t> jobs;
  {
    std::unique_lock lock(mutex);
    for (int tab = 1; tab <= tabs; ++tab) {
      const std::regex said("job" + std::to_string(tab) + "=([0-9]+);");
      std::smatch found;
      if (!changed.wait_for(lock, 60s, [&] { return std::regex_search(seen, found, said); })) return 4;
      jobs.push_back(static_cast<pid_t>(std::stol(found[1].str())));
    }
  }
  // Each job has become sleep: its shell has forked it and taken it on its list.
  for (const pid_t job : jobs)
    if (!wait_until([&] { return testing::proc_program(job) == "sleep"; })) return 4;

  if (kill_holder) {
    const auto first = holders_of(shells[0]);
    if (first.size() != 1) return 5;
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, first[0], 0));
    if (handle < 0 || ::kill(first[0], SIGKILL) != 0) return 5;
    pollfd ended{handle, POLLIN, 0};
    if (::poll(&ended, 1, 60'000) != 1) return 5;
    if (!wait_until([&] {
          const auto now = holders_of(shells[0]);
          return now.size() == 1 && now[0] != first[0];
        }))
      return 6;
  }
  for (const pid_t job : jobs) std::printf("job %d\n", static_cast<int>(job));
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
