#pragma once
// Runs a piece of a test in a process forked here and hands back the report it wrote: for a test
// that changes what stays changed for the rest of the process (a variable hidden from the
// environment for good), so that later tests never see it. Fork before any server's threads
// start in the test (a lock one of them held would stay held in the child).

#include <sys/wait.h>
#include <unistd.h>

#include <expected>
#include <functional>
#include <string>

namespace kestrune::testing {

// The text `body` returned in the child, or why none came back.
inline std::expected<std::string, std::string> forked_report(const std::function<std::string()>& body) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return std::unexpected(std::string("no pipe"));
  const pid_t child = ::fork();
  if (child < 0) return std::unexpected(std::string("no fork"));
  if (child == 0) {
    ::close(pipe_ends[0]);
    const std::string report = body();
    const bool written = ::write(pipe_ends[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(pipe_ends[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
  ::close(pipe_ends[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::unexpected("the forked process ended with status " + std::to_string(status) + ": " + report);
  return report;
}

}  // namespace kestrune::testing
