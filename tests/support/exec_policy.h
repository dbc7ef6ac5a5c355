#pragma once
// An exec policy that is not a mount's, for the tests of what a refused exec does: Landlock lets a
// process, and all it starts from then on, run programs only from the folders it names, whatever
// the mounts allow.

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <span>

namespace kestrune::testing {

// Whether this kernel lets a process restrict itself with Landlock.
inline bool landlock_available() {
  return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
}

// From here on, this process and every one it starts run programs only from `folders` and what
// lies beneath them; false where that could not be set.
inline bool run_programs_only_from(std::span<const char* const> folders) {
  landlock_ruleset_attr handled{};
  handled.handled_access_fs = LANDLOCK_ACCESS_FS_EXECUTE;
  const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &handled, sizeof handled, 0));
  if (ruleset < 0) return false;
  bool set = true;
  for (const char* folder : folders) {
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = LANDLOCK_ACCESS_FS_EXECUTE;
    beneath.parent_fd = ::open(folder, O_PATH | O_CLOEXEC);
    set = set && beneath.parent_fd >= 0 &&
          ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
    if (beneath.parent_fd >= 0) ::close(beneath.parent_fd);
  }
  // A process that could gain privileges by an exec may not restrict itself.
  set = set && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  ::close(ruleset);
  return set;
}

}  // namespace kestrune::testing
