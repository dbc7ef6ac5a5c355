/*
 * Stands in for the launcher that plugins use, so that tests can read back the argument lists.
 * Calls to start() and run() go to separate lists, which shows which of the two a plugin chose.
 * One mutex guards both lists.
 */
#pragma once
// Records what would have been started instead of starting it.

#include <mutex>
#include <string>
#include <vector>

#include "shell/plugins/launcher.h"

namespace kestrune::testing {

class FakeLauncher : public shell::plugins::Launcher {
 public:
  std::expected<void, std::string> start(const std::vector<std::string>& argv) override {
    std::lock_guard lock(mutex_);
    started_.push_back(argv);
    return {};
  }
  // The timeout is ignored and the error side is not used: a failing program is played by a
  // non-zero run_status.
  std::expected<Finished, std::string> run(const std::vector<std::string>& argv,
                                           std::chrono::milliseconds) override {
    std::lock_guard lock(mutex_);
    ran_.push_back(argv);
    return Finished{run_status, run_output};
  }

  // Returns a copy, so the caller can index it after the lock is gone.
  std::vector<std::vector<std::string>> started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }
  std::vector<std::vector<std::string>> ran() const {
    std::lock_guard lock(mutex_);
    return ran_;
  }

  // Set these before the call that should see them; run() copies both into its result.
  int run_status = 0;
  std::string run_output;

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> started_, ran_;
};

}  // namespace kestrune::testing
