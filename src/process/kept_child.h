#pragma once
// A child program that outlives the call that started it (a shared headless browser): it runs
// in a process group of its own with standard input, output and error on the null device, and
// whatever is still running when this process exits is stopped (its whole group) and reaped.
// A process ended by a signal (SIGKILL included) runs no exit hook: a watcher of the child's own
// then ends the group and removes what the child leaves behind, and the guardian
// (process/group_guard.h) ends the group should the watcher be gone.

#include <chrono>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "process/child_exit.h"
#include "process/child_process.h"

namespace kestrune::process {

class KeptChild {
 public:
  ~KeptChild();  // stops the group and reaps the child
  KeptChild(const KeptChild&) = delete;
  KeptChild& operator=(const KeptChild&) = delete;

  pid_t pid() const { return pid_; }
  // The watcher that ends the group should this process end without stopping it; -1 if none.
  pid_t watcher() const { return watcher_; }
  // False once the child has ended (it is then reaped).
  bool running();
  // SIGTERM to the group, SIGKILL after `grace`, then reaped.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(2));

 private:
  friend std::expected<std::shared_ptr<KeptChild>, std::string> start_kept(std::string_view program,
                                                                           std::span<const std::string> args,
                                                                           const std::string& leftover,
                                                                           const std::vector<EnvChange>& env);
  explicit KeptChild(pid_t pid) : pid_(pid) {}
  void dismiss_watcher();
  // Kills what is left of the group while the child is still unreaped, then reaps it.
  void end_group_and_reap(ChildState state);
  pid_t pid_;
  bool reaped_ = false;
  pid_t watcher_ = -1;
  int watch_fd_ = -1;  // this process's end of the watcher's line; its closing is the signal
};

// Starts `program` (looked up on PATH when it holds no "/"). The error is the operating system's
// description of why it could not be started. Children still held at exit are stopped then;
// should this process end otherwise, the watcher stops the group and removes `leftover` (a
// folder the child works in; none when empty). `env` changes the child's copy of this process's
// environment.
std::expected<std::shared_ptr<KeptChild>, std::string> start_kept(std::string_view program,
                                                                  std::span<const std::string> args,
                                                                  const std::string& leftover = {},
                                                                  const std::vector<EnvChange>& env = {});

}  // namespace kestrune::process
