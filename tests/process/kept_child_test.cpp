// A child kept beyond the call that started it: its own group, stopped with its helpers.

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include "process/kept_child.h"

namespace kestrune::process {
namespace {

TEST(KeptChild, RunsInItsOwnGroupAndStopsWithItsHelpers) {
  // The shell leaves a helper in its group, as a browser does.
  std::vector<std::string> args{"-c", "sleep 30 & wait"};
  auto child = start_kept("sh", args);
  ASSERT_TRUE(child) << child.error();
  const pid_t group = (*child)->pid();
  EXPECT_TRUE((*child)->running());
  EXPECT_EQ(::getpgid(group), group);
  (*child)->stop(std::chrono::milliseconds(500));
  EXPECT_FALSE((*child)->running());
  // The helper got the signal too: nothing of the group is left running.
  bool helper_running = true;
  for (int i = 0; i < 200 && helper_running; ++i) {
    helper_running = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string pid, comm, state, ppid, pgrp;
      if (stat >> pid >> comm >> state >> ppid >> pgrp && pgrp == std::to_string(group) && state != "Z") {
        helper_running = true;
      }
    }
    if (helper_running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(helper_running);
}

TEST(KeptChild, AChildThatEndsIsReapedAndAMissingProgramIsAnError) {
  std::vector<std::string> args{"-c", "exit 0"};
  auto child = start_kept("sh", args);
  ASSERT_TRUE(child);
  for (int i = 0; i < 200 && (*child)->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE((*child)->running());
  auto missing = start_kept("no-such-program-here", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
}  // namespace kestrune::process
