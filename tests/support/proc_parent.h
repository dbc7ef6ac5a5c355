#pragma once
// What /proc tells of a process: its parent, its command line. Read with read(2): a process that
// ends while its file is read fails the read with ESRCH, which libstdc++'s file buffer reports by
// throwing from inside an istreambuf_iterator.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kestrune::testing {

// The whole of /proc/<pid>/<file>, or none once the process is gone.
inline std::optional<std::string> proc_file(const std::string& pid, const char* file) {
  const int fd = ::open(("/proc/" + pid + "/" + file).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  if (got < 0) return std::nullopt;
  return text;
}

// The parent as /proc/<pid>/stat gives it.
inline std::optional<pid_t> proc_parent(const std::string& pid) {
  const auto read = proc_file(pid, "stat");
  if (!read) return std::nullopt;
  const std::string& text = *read;
  // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so read after the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close + 1));
  char state = 0;
  pid_t parent = 0;
  if (!(rest >> state >> parent)) return std::nullopt;
  return parent;
}

// The command line with its words joined by blanks; empty once the process is gone (or for a
// kernel thread).
inline std::string proc_command_line(pid_t pid) {
  std::string text = proc_file(std::to_string(pid), "cmdline").value_or("");
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

// The program a process runs: the first word of its command line.
inline std::string proc_program(pid_t pid) {
  const std::string line = proc_command_line(pid);
  return line.substr(0, line.find(' '));
}

// The children of this process, found by the parent each process names. Not from the threads'
// own lists (/proc/self/task/*/children): a child started by a thread that has ended since is
// moved to another thread's list, and a look at that moment finds it in none.
inline std::vector<pid_t> own_children() {
  const pid_t self = ::getpid();
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (proc_parent(name) == self) children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

}  // namespace kestrune::testing
