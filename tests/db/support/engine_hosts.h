#pragma once
// The engine host processes that are children of this test program, found in /proc.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>
#include <vector>

namespace kestrune::db::testing {

inline std::vector<pid_t> engine_hosts() {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  while (dirent* entry = ::readdir(proc)) {
    pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    int parent = 0;
    char state;
    std::sscanf(line.c_str() + close + 2, "%c %d", &state, &parent);
    if (parent != ::getpid() || state == 'Z') continue;
    // A process that ends while its command line is read fails the read (ESRCH): it is no host.
    std::string command;
    try {
      std::ifstream cmdline("/proc/" + std::string(entry->d_name) + "/cmdline");
      command.assign(std::istreambuf_iterator<char>(cmdline), {});
    } catch (const std::ios_base::failure&) {
      continue;
    }
    if (command.find("host.mjs") != std::string::npos) found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

}  // namespace kestrune::db::testing
