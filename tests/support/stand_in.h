#pragma once
// A stand-in for the application, started by a test that then kills it: a program of the test's
// own that starts children the way the application does and tells on its standard output what it
// started. The test reads those lines and kills it as another program would.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace kestrune::testing {

struct StandIn {
  pid_t pid = -1;
  int out = -1;  // its standard output
};

// Starts `program` with `words` after its name, in this process's environment with `more_env`
// ("NAME=value") added; none (pid -1) when it cannot start.
inline StandIn start_stand_in(const std::string& program, const std::vector<std::string>& words,
                              const std::vector<std::string>& more_env = {}) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> texts = {program};
  texts.insert(texts.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_texts;
  for (char** entry = environ; *entry; ++entry) env_texts.emplace_back(*entry);
  env_texts.insert(env_texts.end(), more_env.begin(), more_env.end());
  std::vector<char*> env;
  for (auto& text : env_texts) env.push_back(text.data());
  env.push_back(nullptr);
  StandIn started;
  const int error = ::posix_spawn(&started.pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (error != 0) {
    ::close(out[0]);
    return {};
  }
  started.out = out[0];
  return started;
}

// The next line on `fd`, waiting up to `limit` for it; none when it has not come by then or the
// writer has gone.
inline std::optional<std::string> next_line(int fd, std::chrono::milliseconds limit) {
  const auto bound = std::chrono::steady_clock::now() + limit;
  std::string line;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(bound - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
    char c = 0;
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace kestrune::testing
