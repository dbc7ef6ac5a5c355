#include "process/spawn_group.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace kestrune::process {

void start_in_own_group(posix_spawnattr_t& attr) {
  sigset_t empty, all;
  sigemptyset(&empty);
  sigfillset(&all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setsigdefault(&attr, &all);
}

int spawn_watcher(const std::string& name, const std::string& script, int input, int kept,
                  const std::vector<std::string>& args, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (kept >= 0) posix_spawn_file_actions_adddup2(&actions, kept, 3);
  posix_spawn_file_actions_addclosefrom_np(&actions, kept >= 0 ? 4 : 3);
  posix_spawn_file_actions_addchdir_np(&actions, "/");
  start_in_own_group(attr);
  std::vector<std::string> words = {name, "-c", script, name};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string path = "PATH=/usr/bin:/bin";
  char* envp[] = {path.data(), nullptr};
  const int error = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return error;
}

int read_start_report(int report_read) {
  int child_error = 0;
  ssize_t got;
  do got = ::read(report_read, &child_error, sizeof child_error);
  while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof child_error) ? child_error : 0;
}

}  // namespace kestrune::process
