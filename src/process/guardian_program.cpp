#include "process/guardian_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string>

#include "process/carried_program.h"
#include "process/spawn_group.h"

// The guardian's program as the build made it (guardian_program.S).
extern "C" const unsigned char kestrune_guardian_program[];
extern "C" const unsigned char kestrune_guardian_program_end[];

namespace kestrune::process {
namespace {

// The guardian's program is its descriptor 3, which it is started from and then closes.
constexpr int kProgramFd = 3;
// Above the guardian's own descriptors, so that no dup2 of the spawn overwrites one still to be copied.
constexpr int kMovedAbove = 10;

}  // namespace

std::expected<CarriedProgram, int> guardian_program() {
  return carried_program("kestrune-guard", std::span(kestrune_guardian_program, kestrune_guardian_program_end));
}

int spawn_guardian(int program, int line, pid_t& pid) {
  const base::UniqueFd program_above(::fcntl(program, F_DUPFD_CLOEXEC, kMovedAbove));
  const base::UniqueFd line_above(::fcntl(line, F_DUPFD_CLOEXEC, kMovedAbove));
  if (!program_above || !line_above) return errno;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, line_above.get(), STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, program_above.get(), kProgramFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kProgramFd + 1);
  posix_spawn_file_actions_addchdir_np(&actions, "/");
  start_in_own_group(attr);
  char name[] = "kestrune-guard";
  char* argv[] = {name, nullptr};
  char* envp[] = {nullptr};
  // The program is run by its descriptor; the path names it in the child, after the moves above.
  const std::string path = "/proc/self/fd/" + std::to_string(kProgramFd);
  const int error = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return error;
}

}  // namespace kestrune::process
