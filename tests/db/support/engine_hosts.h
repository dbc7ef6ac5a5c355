#pragma once
// The engine host processes that are children of this test program, found in /proc.

#include <dirent.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/proc_parent.h"

namespace kestrune::db::testing {

inline std::vector<pid_t> engine_hosts() {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  while (dirent* entry = ::readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (kestrune::testing::proc_parent(pid) != ::getpid()) continue;
    // An ended host's command line reads empty, and so does one that ends while it is read.
    if (kestrune::testing::proc_file(pid, "cmdline").value_or("").find("host.mjs") != std::string::npos)
      found.push_back(static_cast<pid_t>(std::stol(pid)));
  }
  ::closedir(proc);
  return found;
}

}  // namespace kestrune::db::testing
