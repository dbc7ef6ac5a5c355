#pragma once
// A headless application with the workflow and blackboard commands, its run registry, and a
// fresh sandbox folder; the events of a run read back as JSON.

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/area_shell.h"
#include "commands/blackboard/blackboard_command_table.h"
#include "commands/workflow/run_state.h"
#include "commands/workflow/workflow_command_table.h"
#include "runtime/task_pool.h"
#include "support/temp_folder.h"

namespace kestrune::testing {

class WorkflowShell {
 public:
  WorkflowShell()
      : runs(std::make_shared<commands::workflow::WorkflowRunState>()),
        app_(make_area_shell({commands::workflow::kCommands, commands::blackboard::kCommands},
                             [runs = runs](shell::AppHandle& app) { app.manage(runs); })) {
    app_.shell->set_event_listener([this](std::string_view name, const std::string& payload) {
      if (name != "workflow-event") return;
      std::lock_guard lock(mutex_);
      seen_.push_back(nlohmann::json::parse(payload));
      arrived_.notify_all();
    });
  }

  // The first "workflow-event" of `kind` (for `node` and `run`, when given), waiting for it.
  nlohmann::json wait_for_kind(std::string_view kind, std::string_view node = {}, std::string_view run = {}) {
    std::unique_lock lock(mutex_);
    nlohmann::json found;
    arrived_.wait_for(lock, std::chrono::seconds(30), [&] {
      for (const auto& event : seen_)
        if (event["kind"] == kind && (node.empty() || event.value("node_id", "") == node) &&
            (run.empty() || event.value("run_id", "") == run)) {
          found = event;
          return true;
        }
      return false;
    });
    EXPECT_FALSE(found.is_null()) << "no " << kind << " event arrived";
    return found;
  }
  std::shared_ptr<shell::AppHandle> app_ptr() { return app_.shell->app_ptr(); }

  shell::Reply invoke(std::string_view command, nlohmann::json args) { return app_.invoke(command, std::move(args)); }

  // The answer of a command that must succeed.
  nlohmann::json ok(std::string_view command, nlohmann::json args) {
    auto reply = invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return reply.ok ? nlohmann::json::parse(reply.json) : nlohmann::json();
  }
  // The error text of a command that must fail.
  std::string failure(std::string_view command, nlohmann::json args) {
    auto reply = invoke(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.json;
    auto error = nlohmann::json::parse(reply.json, nullptr, false);
    return error.is_string() ? error.get<std::string>() : reply.json;
  }

  // Every "workflow-event" so far, once all work has ended.
  std::vector<nlohmann::json> events() {
    runtime::wait_idle();
    std::vector<nlohmann::json> out;
    for (const auto& event : app_.shell->events())
      if (event.name == "workflow-event") out.push_back(nlohmann::json::parse(event.payload_json));
    return out;
  }
  std::vector<shell::Event> raw_events() { return app_.shell->events(); }
  void clear_events() { app_.shell->clear_events(); }

  std::string sandbox() const { return box.str(); }
  nlohmann::json args(nlohmann::json more = nlohmann::json::object()) const {
    more["sandboxPath"] = box.str();
    return more;
  }

  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::shared_ptr<commands::workflow::WorkflowRunState> runs;
  TempFolder box;

 private:
  // Before the application, which may still emit while it goes.
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<nlohmann::json> seen_;
  AreaShell app_;
};

}  // namespace kestrune::testing
