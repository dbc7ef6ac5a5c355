#pragma once
// What the task queue's tests share: the fake agent program first on PATH with a fresh HOME, and
// a recorder of the events a queue emits.

#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/proc_parent.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "task_queue/records.h"

namespace task_queue::testing {

using kestrune::testing::ScopedEnv;
using kestrune::testing::TempFolder;

// The fake agent answers as "claude" from PATH; what it records lands in `record`.
struct FakeAgent {
  TempFolder home;
  TempFolder record;
  ScopedEnv env;
  FakeAgent() {
    const char* path = std::getenv("PATH");
    env.set("HOME", home.str())
        .set("PATH", std::string(KESTRUNE_FAKE_AGENT_DIR) + ":" + (path ? path : "/usr/bin:/bin"))
        .set("FAKE_CLAUDE_RECORD", record.str());
  }
  // The arguments of the one run recorded so far.
  std::vector<std::string> arguments() const { return split(read_suffix(".args")); }
  std::string folder() const {
    auto text = read_suffix(".cwd");
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  std::string path() const { return read_suffix(".path"); }
  // Whether any process of the fake agent (it, or what it started) is left once `limit` has
  // passed, told by the record folder in its environment: a process in the run's pid namespace
  // knows its id there only, not the one this process sees.
  bool left_running(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (!any_running()) return false;
      if (std::chrono::steady_clock::now() >= deadline) return true;
      ::poll(nullptr, 0, 10);  // the next look at /proc
    }
  }

 private:
  bool any_running() const {
    const std::string mark = "FAKE_CLAUDE_RECORD=" + record.str();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const auto state = kestrune::testing::proc_file(name, "stat");
      const auto environment = kestrune::testing::proc_file(name, "environ");
      if (!state || !environment) continue;
      // A zombie waits only for its parent's reap.
      if (const auto close = state->rfind(')'); close != std::string::npos && close + 2 < state->size() &&
                                                   ((*state)[close + 2] == 'Z' || (*state)[close + 2] == 'X'))
        continue;
      std::string_view rest(*environment);
      while (!rest.empty()) {
        const auto end = rest.find('\0');
        if (rest.substr(0, end) == mark) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
      }
    }
    return false;
  }
  std::string read_suffix(const std::string& suffix) const {
    for (const auto& entry : std::filesystem::directory_iterator(record.path())) {
      if (entry.path().extension() == suffix) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
      }
    }
    return {};
  }
  static std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
      if (c == '\0') {
        parts.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
    return parts;
  }
};

class EventLog {
 public:
  void add(const QueueEvent& event) {
    std::lock_guard lock(mutex_);
    lines_.push_back(records::to_text(event));
    changed_.notify_all();
  }
  std::function<void(const QueueEvent&)> handler() {
    return [this](const QueueEvent& event) { add(event); };
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Waits until a line contains `text`.
  bool wait_for(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& line : lines_)
        if (line.find(text) != std::string::npos) return true;
      return false;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace task_queue::testing
