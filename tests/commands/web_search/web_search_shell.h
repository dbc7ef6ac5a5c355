/*
 * Points the environment at a temporary folder, notes how long the process-wide tool-use log
 * already is, and then builds the application, so that a test sees its own files and log lines.
 * Tests send commands through invoke, ok or refused and check the replies, the files under
 * history() and the lines from new_log_lines(). Reading the log first waits for the task pool to
 * go idle, so a test must not hold a task open while it reads.
 */
#pragma once
// A headless application answering only the web search commands, its data folder a fresh
// temporary folder, the tool-use log in a folder of its own.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "commands/area_shell.h"
#include "commands/tool_log/tool_log_entry.h"
#include "commands/web_search/web_search_command_table.h"
#include "platform/tool_log_dir.h"
#include "runtime/task_pool.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::testing {

inline AccountShell make_web_search_shell(std::function<void(shell::AppHandle&)> extra = {}) {
  return make_area_shell({commands::web_search::kCommands}, std::move(extra));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The tool-use log is set once per process: one folder for the whole test program.
inline void use_test_tool_log() {
  // Being static, the folder is made on the first call and outlives every shell, so the path set
  // below stays valid for later tests.
  static TempFolder folder;
  platform::set_tool_log_dir(folder.str());
}

// The tool-use log's lines, parsed.
inline nlohmann::json tool_log_lines() {
  runtime::wait_idle();
  nlohmann::json lines = nlohmann::json::array();
  const auto dir = platform::tool_log_dir();
  if (!dir) return lines;
  // If the log file does not exist yet, the stream fails to open, the loop body never runs and the
  // result is an empty array.
  std::ifstream in(commands::tool_log::tool_log_path(*dir));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

class WebSearchShell {
 public:
  WebSearchShell() {
    env_.set("XDG_DATA_HOME", data_.str());
    env_.set("TMPDIR", (data_.path() / "tmp").string());
    std::filesystem::create_directories(data_.path() / "tmp");
    use_test_tool_log();
    log_mark_ = tool_log_lines().size();
    app_ = make_web_search_shell();
  }

  // The tool-use log's lines written since this application was made.
  nlohmann::json new_log_lines() const {
    auto lines = tool_log_lines();
    // The log must not shrink between the two reads: with a mark of 4 and 6 lines now, the first 4
    // go and 2 remain.
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(log_mark_));
    return lines;
  }
  // Waits before the members go, since background work may still use the application, the
  // environment or the folder.
  ~WebSearchShell() { runtime::wait_idle(); }

  shell::Reply invoke(std::string_view command, nlohmann::json payload = nlohmann::json::object()) {
    return app_.invoke(command, std::move(payload));
  }
  nlohmann::json ok(std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    auto reply = invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return nlohmann::json::parse(reply.json);
  }
  std::string refused(std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    auto reply = invoke(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.json;
    return reply.ok ? "" : nlohmann::json::parse(reply.json).get<std::string>();
  }

  shell::AppHandle& app() { return app_.shell->app(); }
  state::AppState& state() { return *app_.state; }
  std::filesystem::path history() const { return data_.path() / "com.trellion.kestrune" / "search_history"; }
  std::filesystem::path index() const { return history() / "index.jsonl"; }
  std::filesystem::path reports() const { return history() / "reports"; }
  const TempFolder& data() const { return data_; }

 private:
  // Members are destroyed in reverse order: the application first, then the environment, then the
  // folder.
  TempFolder data_;
  ScopedEnv env_;
  std::size_t log_mark_ = 0;
  AccountShell app_;
};

}  // namespace kestrune::testing
