#pragma once
// What the task queue's tests share: the fake agent program first on PATH with a fresh HOME, and
// a recorder of the events a queue emits.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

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

 private:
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
