// A child kept beyond the call that started it: its own group, stopped with its helpers.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "process/kept_child.h"
#include "support/temp_folder.h"

namespace kestrune::process {
namespace {

// Blocks until process `pid` (any process, not only a child) has ended.
void wait_for_end(pid_t pid) {
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  ASSERT_GE(handle, 0) << std::strerror(errno);
  pollfd ended{handle, POLLIN, 0};
  while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
  }
  ::close(handle);
}

TEST(KeptChild, RunsInItsOwnGroupAndStopsWithItsHelpers) {
  // The shell leaves a helper in its group, as a browser does; the helper holds a pipe open, so
  // the pipe's end tells when the helper is gone.
  testing::TempFolder folder;
  const std::string pipe_path = (folder.path() / "helper").string();
  ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);
  std::vector<std::string> args{"-c", "sleep 300 >'" + pipe_path + "' & wait"};
  auto child = start_kept("sh", args);
  ASSERT_TRUE(child) << child.error();
  const pid_t group = (*child)->pid();
  const int helper = ::open(pipe_path.c_str(), O_RDONLY);  // returns once the helper has opened it
  ASSERT_GE(helper, 0);
  EXPECT_TRUE((*child)->running());
  EXPECT_EQ(::getpgid(group), group);

  (*child)->stop(std::chrono::milliseconds(500));
  EXPECT_FALSE((*child)->running());
  // The helper got the signal too: the pipe ends now, not when its sleep would have.
  char byte;
  EXPECT_EQ(::read(helper, &byte, 1), 0);
  ::close(helper);
}

TEST(KeptChild, AChildThatEndsIsReapedAndAMissingProgramIsAnError) {
  std::vector<std::string> args{"-c", "exit 0"};
  auto child = start_kept("sh", args);
  ASSERT_TRUE(child);
  wait_for_end((*child)->pid());
  EXPECT_FALSE((*child)->running());
  auto missing = start_kept("no-such-program-here", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

// The process that started a kept child ends by a signal, which runs no exit hook: the child's
// group and the folder it worked in go all the same. A stop of its own leaves the folder to it.
TEST(KeptChild, ItsGroupAndLeftoverEndWhenTheStarterIsKilled) {
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
    testing::TempFolder folder;
    const auto profile = folder.path() / "profile";
    std::filesystem::create_directories(profile / "Default");
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
      ::close(report[0]);
      std::vector<std::string> args{"300"};
      auto child = start_kept("sleep", args, profile.string());
      const pid_t pids[2] = {child ? (*child)->pid() : -1, child ? (*child)->watcher() : -1};
      (void)!::write(report[1], pids, sizeof pids);
      while (true) ::pause();
    }
    ::close(report[1]);
    pid_t pids[2] = {-1, -1};
    ASSERT_EQ(::read(report[0], pids, sizeof pids), static_cast<ssize_t>(sizeof pids));
    ::close(report[0]);
    ASSERT_GT(pids[0], 0);
    ASSERT_GT(pids[1], 0);
    ASSERT_EQ(::kill(starter, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(starter, &status, 0), starter);
    EXPECT_TRUE(WIFSIGNALED(status));
    wait_for_end(pids[0]);
    wait_for_end(pids[1]);
    EXPECT_FALSE(std::filesystem::exists(profile));
  }

  testing::TempFolder folder;
  std::vector<std::string> args{"300"};
  auto child = start_kept("sleep", args, folder.str());
  ASSERT_TRUE(child) << child.error();
  const pid_t watcher = (*child)->watcher();
  ASSERT_GT(watcher, 0);
  (*child)->stop(std::chrono::milliseconds(500));
  EXPECT_EQ(::kill(watcher, 0), -1);  // reaped by the stop
  EXPECT_TRUE(std::filesystem::exists(folder.path()));
}

}  // namespace
}  // namespace kestrune::process
