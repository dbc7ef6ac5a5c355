// What the mission control benchmarks share: a fake provider in a throwaway home, the request
// bodies and curl configurations, rounds interleaved with their reference and the report of medians.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/child_process.h"
#include "providers/agent_loop.h"

namespace kestrune::bench::mission_control {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] inline void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::_Exit(1);
}

inline double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// User and system time so far of this process (RUSAGE_SELF) or of its waited-for children
// (RUSAGE_CHILDREN), in milliseconds.
inline double cpu_millis(int who) {
  struct rusage usage {};
  ::getrusage(who, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The CPU time of both sides beside the wall figures: medians with their spread.
inline void report_cpu(const char* what, std::vector<double> ours, std::vector<double> reference, const char* name) {
  std::sort(ours.begin(), ours.end());
  std::sort(reference.begin(), reference.end());
  const double a = ours[ours.size() / 2];
  const double b = reference[reference.size() / 2];
  std::printf("%-5s cpu ours median %8.1f ms [%8.1f, %8.1f]  %s median %8.1f ms [%8.1f, %8.1f]  ratio of medians %.3f\n",
              what, a, ours.front(), ours.back(), name, b, reference.front(), reference.back(), a / b);
  std::fflush(stdout);
}

inline void report(const char* what, std::vector<double> ours, std::vector<double> reference, const char* name) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / reference[i]);
  std::sort(ratios.begin(), ratios.end());
  std::sort(ours.begin(), ours.end());
  std::sort(reference.begin(), reference.end());
  const double a = ours[ours.size() / 2];
  const double b = reference[reference.size() / 2];
  std::printf("%-5s ours median %8.1f ms [%8.1f, %8.1f]  %s median %8.1f ms [%8.1f, %8.1f]  ratio of medians %.3f, "
              "per round median %.3f [%.3f, %.3f]\n",
              what, a, ours.front(), ours.back(), name, b, reference.front(), reference.back(), a / b,
              ratios[ratios.size() / 2], ratios.front(), ratios.back());
  std::fflush(stdout);
}

// The fake on a loopback port: its pid and port. `turns`, when given, is the fake's TURNS.
inline std::pair<pid_t, int> start_fake(const std::string& script, const char* turns = nullptr) {
  int out[2];
  if (::pipe(out) != 0) fail("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    if (turns) ::setenv("TURNS", turns, 1);
    ::execlp("node", "node", script.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  char line[32] = {};
  if (::read(out[0], line, sizeof line - 1) <= 0) fail("the fake did not start");
  ::close(out[0]);
  return {pid, std::atoi(line)};
}

// A throwaway HOME under the temporary folder and the fake serving it, with keys that reach it.
struct FakeHome {
  fs::path root;
  pid_t fake = 0;
  std::string base;
  kestrune::providers::ProviderKeys keys;
};

inline FakeHome open_fake_home(const std::string& prefix, const std::string& script, const char* turns = nullptr) {
  FakeHome home;
  home.root = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
  fs::create_directories(home.root);
  ::setenv("HOME", home.root.c_str(), 1);
  ::setenv("SHELL", "/bin/sh", 1);
  const auto [fake, port] = start_fake(script, turns);
  home.fake = fake;
  home.base = "http://127.0.0.1:" + std::to_string(port);
  home.keys.openai_key = "bench-key";
  home.keys.openai_base_url = home.base;
  return home;
}

inline void close_fake_home(const FakeHome& home) {
  ::kill(home.fake, SIGTERM);
  ::waitpid(home.fake, nullptr, 0);
  fs::remove_all(home.root);
}

// One streamed request of `system`, `message` and the tools `defs` for `model`, in the Responses form.
inline std::string responses_body(const std::string& model, const std::string& system, const std::string& message,
                                  const std::vector<kestrune::providers::ToolDef>& defs) {
  nlohmann::json tools = nlohmann::json::array();
  for (const auto& tool : defs) {
    tools.push_back({{"type", "function"}, {"name", tool.name}, {"description", tool.description},
                     {"parameters", tool.parameters}});
  }
  return nlohmann::json{{"model", model},
                        {"stream", true},
                        {"input", {{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", message}}}},
                        {"tools", tools},
                        {"max_output_tokens", 64000}}
      .dump();
}

// A curl configuration naming `count` requests of the given body to the fake's Responses route.
inline void write_curl_config(const fs::path& file, const std::string& base, const fs::path& body, int count) {
  std::ofstream config(file);
  for (int i = 0; i < count; ++i) {
    if (i) config << "next\n";
    config << "url = \"" << base << "/v1/responses\"\n"
           << "header = \"Content-Type: application/json\"\nheader = \"Authorization: Bearer bench-key\"\n"
           << "data-binary = \"@" << body.string() << "\"\noutput = \"/dev/null\"\n";
  }
}

// Both sides of one round; which goes first alternates with the round.
inline void interleave(int round, const std::function<void()>& ours, const std::function<void()>& reference) {
  if (round % 2 == 0) {
    ours();
    reference();
  } else {
    reference();
    ours();
  }
}

// The listing road: `list` beside the jq command line, `rounds` times, each round printed as it
// ends. What `list` answers must hold `expected` entries.
template <class List>
void time_listing(int rounds, const List& list, std::size_t expected, const std::string& jq,
                  const kestrune::process::RunOptions& options, std::vector<double>& list_ours,
                  std::vector<double>& list_jq) {
  for (int round = 0; round < rounds; ++round) {
    auto ours = [&] {
      const auto start = Clock::now();
      const auto listed = list();
      list_ours.push_back(millis(Clock::now() - start));
      if (listed.size() != expected) fail("listed " + std::to_string(listed.size()));
    };
    auto plain = [&] {
      const auto start = Clock::now();
      const std::vector<std::string> args = {"-c", jq};
      auto ran = kestrune::process::run("/bin/sh", args, options);
      if (!ran || !ran->succeeded()) fail("jq failed");
      list_jq.push_back(millis(Clock::now() - start));
    };
    interleave(round, ours, plain);
    std::printf("list round %d: ours %.1f ms, jq %.1f ms\n", round, list_ours.back(), list_jq.back());
    std::fflush(stdout);
  }
}

}  // namespace kestrune::bench::mission_control
