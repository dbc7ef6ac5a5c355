#pragma once
// The parent of a process as /proc/<pid>/stat gives it, or none once the process is gone.
// Read with read(2): a process that ends while its file is read fails the read with ESRCH, which
// libstdc++'s file buffer reports by throwing from inside an istreambuf_iterator.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>

namespace kestrune::testing {

inline std::optional<pid_t> proc_parent(const std::string& pid) {
  const int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[1024];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  if (got < 0) return std::nullopt;
  // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so read after the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close + 1));
  char state = 0;
  pid_t parent = 0;
  if (!(rest >> state >> parent)) return std::nullopt;
  return parent;
}

}  // namespace kestrune::testing
