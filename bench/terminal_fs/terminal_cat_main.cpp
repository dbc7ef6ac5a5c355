// A file catted in a terminal session, its output carried to the page's channel read by read:
// the whole process, from the shell's start to the last byte on the channel.
//   terminal_cat_bench FILE
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>

#include "commands/terminal/terminal_manager.h"
#include "shell/headless_shell.h"

int main(int argc, char** argv) {
  using namespace kestrune;
  if (argc != 2) {
    std::fprintf(stderr, "usage: terminal_cat_bench FILE\n");
    return 2;
  }
  ::setenv("SHELL", "/bin/sh", 1);
  auto shell = shell::HeadlessShell::build(shell::AppBuilder{}, shell::ShellContext{});
  if (!shell) return 1;
  std::mutex mutex;
  std::condition_variable done_cv;
  std::size_t bytes = 0;
  bool done = false;
  std::string tail;
  (*shell)->set_event_listener([&](std::string_view, const std::string& payload) {
    std::lock_guard lock(mutex);
    bytes += payload.size();
    tail = (tail + payload).substr(tail.size() + payload.size() > 64 ? tail.size() + payload.size() - 64 : 0);
    if (tail.find("__cat_done__") != std::string::npos) {
      done = true;
      done_cv.notify_all();
    }
  });
  commands::terminal::TerminalManager manager;
  auto info = commands::terminal::spawn_terminal(manager, "bench", std::nullopt,
                                                 shell::ChannelSender((*shell)->app_ptr(), 1));
  if (!info) {
    std::fprintf(stderr, "%s\n", info.error().c_str());
    return 1;
  }
  // The marker is split in the typed line, so only the shell's own echo of it ends the wait.
  auto session = manager.find(info->id);
  (void)session->write_input("stty -echo; cat '" + std::string(argv[1]) + "'; echo __cat_\"\"done__\r");
  std::unique_lock lock(mutex);
  done_cv.wait(lock, [&] { return done; });
  std::fprintf(stderr, "%zu bytes of JSON on the channel\n", bytes);
  lock.unlock();
  std::promise<void> closed;
  commands::terminal::close_terminal(manager, info->id, [&closed](auto) { closed.set_value(); });
  closed.get_future().wait();
  return 0;
}
