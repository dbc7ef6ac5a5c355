// Children do not outlive a process that ends without running its exit hooks (kill -9, or a
// signal it does not handle): a stand-in for the application starts one child of each kind the
// process layer makes, is killed, and every process it had under it ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/proc_parent.h"

extern char** environ;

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

std::string command_line(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

struct Helper {
  pid_t pid = -1;
  int out = -1;
};

Helper start_helper() {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  char* argv[] = {const_cast<char*>(KESTRUNE_GUARDED_CHILDREN), nullptr};
  Helper helper;
  const int error = ::posix_spawn(&helper.pid, KESTRUNE_GUARDED_CHILDREN, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (error != 0) {
    ::close(out[0]);
    return {};
  }
  helper.out = out[0];
  return helper;
}

// The helper's first line: "ready" once every child runs.
std::string first_line(int fd) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

TEST(GroupGuard, NoChildOutlivesAProcessKilledWithoutItsExitHooks) {
  for (const int signal : {SIGKILL, SIGTERM}) {
    const Helper helper = start_helper();
    ASSERT_GT(helper.pid, 0);
    ASSERT_EQ(first_line(helper.out), "ready") << signal;
    ::close(helper.out);
    const auto children = descendants(helper.pid);
    // The server and its helper, the kept child and its watcher, the commands' shell and sleeps,
    // and the guardian.
    EXPECT_GE(children.size(), 7u) << signal;
    std::map<pid_t, int> waiting;  // pid to its pidfd
    for (const pid_t child : children) {
      const long fd = ::syscall(SYS_pidfd_open, child, 0);
      if (fd >= 0) waiting[child] = static_cast<int>(fd);
    }
    ASSERT_EQ(::kill(helper.pid, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(helper.pid, &status, 0), helper.pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << signal;
    // Each process's end is waited for; the bound only keeps a survivor from hanging the test.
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
      ADD_FAILURE() << "signal " << signal << ": " << pid << " (" << command_line(pid) << ") outlived the helper";
      ::kill(pid, SIGKILL);
      ::close(fd);
    }
  }
}

}  // namespace
