#include "commands/missions/mission_orchestrator.h"

#include <algorithm>
#include <exception>
#include <future>
#include <set>

#include <fmt/format.h>

#include "base/logger.h"
#include "base/journaled_file.h"
#include "base/uuid.h"
#include "commands/missions/mission_core.h"
#include "commands/missions/mission_events.h"
#include "commands/missions/sandbox_store.h"
#include "net/http_client.h"
#include "runtime/dependency_waves.h"
#include "runtime/task_pool.h"
#include "shell/app_handle.h"

namespace kestrune::commands::missions {
namespace {

using nlohmann::json;

constexpr std::string_view kCircular = "No tasks ready and not all completed — possible circular dependency";
constexpr std::string_view kUnfinished = "The mission's run ended before this task finished";

bool is_pending(const RemoteMissionTask& task) { return task.status == "pending"; }
const std::vector<std::string>& dependencies_of(const RemoteMissionTask& task) { return task.depends_on; }

bool is_final(const std::string& status) { return status == "completed" || status == "failed" || status == "skipped"; }

// What one locked step of a cycle decided.
enum class Next { stop, batch, again, end };

class Orchestrator {
 public:
  explicit Orchestrator(OrchestratorInputs inputs)
      : in_(std::move(inputs)), log_(base::logger_for(std::string(kMissionLogTarget))) {}

  // The run's saves are records of one journal, each flushed once, written into the copy when
  // the run ends.
  void run() {
    if (auto opened = open_sandbox_journal(in_.sandbox_path, in_.mission_id); !opened) {
      log_->error("Mission {}: {}", in_.mission_id, opened.error());
    }
    while (cycle()) {
    }
    if (auto closed = close_sandbox_journal(in_.sandbox_path, in_.mission_id); !closed) {
      log_->error("Mission {}: {}", in_.mission_id, closed.error());
    }
  }

 private:
  void emit(const char* type, std::optional<std::string> task_id, json data) {
    pending_.push_back({in_.mission_id, type, std::move(task_id), std::move(data)});
  }
  void flush() {
    if (in_.app)
      for (auto& event : pending_) emit_mission_event(*in_.app, std::move(event));
    pending_.clear();
  }

  // Once the run is over no task may be left looking as if a worker still ran it.
  static void close_unfinished(RemoteMission& mission) {
    for (auto& task : mission.tasks) {
      if (task.status != "running") continue;
      task.status = "failed";
      task.error = std::string(kUnfinished);
      task.completed_at = utc_now_string();
    }
  }

  // One cycle's decision and its writes, all under the copy's lock.
  void decide(RemoteMission& mission, Next& next) {
    if (mission.status != "executing") {
      stopped_status_ = mission.status;
      next = Next::stop;
      return;
    }
    const auto now = utc_now_string();
    if (in_.max_total_cost && mission.total_cost > *in_.max_total_cost) {
      mission.status = "failed";
      mission.error = fmt::format("Mission cost ${:.4f} exceeded max_total_cost ${:.4f}", mission.total_cost,
                                  *in_.max_total_cost);
      close_unfinished(mission);
      mission.updated_at = now;
      emit("mission_failed", std::nullopt, {{"totalCost", mission.total_cost}, {"error", *mission.error}});
      next = Next::end;
      return;
    }
    std::set<std::string_view> completed;
    for (const auto& task : mission.tasks)
      if (task.status == "completed") completed.insert(task.id);
    // A stored 0 would start nothing while work is ready, cycle after cycle.
    const std::size_t slots = static_cast<std::size_t>(std::max<std::uint64_t>(mission.max_parallel, 1));
    const auto ready = runtime::ready_wave(
        mission.tasks, is_pending, dependencies_of, [&](const std::string& id) { return completed.contains(id); },
        slots);
    if (!ready.empty()) {
      if (!client_) {
        // One client for the run, keeping a connection for each worker of a wave.
        net::ClientOptions options;
        options.max_idle_lanes = std::max(options.max_idle_lanes, slots);
        client_ = std::make_shared<const net::HttpClient>(std::move(options));
      }
      batch_.clear();
      for (std::size_t index : ready) {
        auto& task = mission.tasks[index];
        task.status = "running";
        task.started_at = now;
        task.worker_session_id = base::uuid_v4_text();
        emit("task_started", task.id, {{"title", task.title}});
      }
      for (std::size_t index : ready) {
        MissionWorkerInput input;
        input.task = mission.tasks[index];
        input.task_index = index;
        input.dependency_context = dependency_context(mission, mission.tasks[index]);
        input.sandbox_path = in_.sandbox_path;
        input.provider = in_.provider;
        input.api_key = in_.api_key;
        input.xai_base_url = in_.xai_base_url;
        input.anthropic_base_url = in_.anthropic_base_url;
        input.mission_id = in_.mission_id;
        input.default_model = mission.model;
        input.max_task_cost = in_.max_task_cost;
        input.sandbox = in_.sandbox;
        input.app = in_.app;
        input.client = client_;
        batch_.push_back(std::move(input));
      }
      mission.updated_at = now;
      next = Next::batch;
      return;
    }
    if (std::all_of(mission.tasks.begin(), mission.tasks.end(), [](const auto& t) { return is_final(t.status); })) {
      const bool failed =
          std::any_of(mission.tasks.begin(), mission.tasks.end(), [](const auto& t) { return t.status == "failed"; });
      mission.status = failed ? "failed" : "completed";
      mission.updated_at = now;
      emit(failed ? "mission_failed" : "mission_completed", std::nullopt, {{"totalCost", mission.total_cost}});
      next = Next::end;
      return;
    }
    std::set<std::string, std::less<>> ended_badly;
    for (const auto& task : mission.tasks)
      if (task.status == "failed" || task.status == "skipped") ended_badly.insert(task.id);
    const auto blocked = runtime::blocked_wave(mission.tasks, is_pending, dependencies_of,
                                               [&](const std::string& id) { return ended_badly.contains(id); });
    for (std::size_t index : blocked) {
      auto& task = mission.tasks[index];
      task.status = "skipped";
      task.error = "Dependency failed";
    }
    const bool skipped = !blocked.empty();
    mission.updated_at = now;
    if (skipped) {
      next = Next::again;
      return;
    }
    mission.status = "failed";
    mission.error = std::string(kCircular);
    close_unfinished(mission);
    next = Next::end;
  }

  // The batch's outcomes on the copy, each on the task with its id.
  void apply(RemoteMission& mission, const std::vector<WorkerRun>& runs) {
    const auto now = utc_now_string();
    for (const auto& run : runs) {
      auto task = std::find_if(mission.tasks.begin(), mission.tasks.end(),
                               [&](const RemoteMissionTask& t) { return t.id == run.task_id; });
      if (task == mission.tasks.end()) continue;  // removed from the plan meanwhile: its cost goes with it
      const auto& outcome = run.outcome;
      task->completed_at = now;
      task->cost = outcome.cost;
      mission.total_cost += outcome.cost;
      if (outcome.error) {
        task->status = "failed";
        task->error = outcome.error;
        task->result_summary =
            outcome.summary.empty() ? std::nullopt : std::optional<std::string>(outcome.summary);
        emit("task_failed", run.task_id, {{"error", *outcome.error}, {"cost", outcome.cost}});
      } else {
        task->status = "completed";
        task->result_summary = outcome.summary;
        task->artifacts = outcome.artifacts;
        emit("task_completed", run.task_id,
             {{"summary", outcome.summary}, {"artifacts", outcome.artifacts}, {"cost", outcome.cost}});
      }
    }
    const auto done = std::count_if(mission.tasks.begin(), mission.tasks.end(),
                                    [](const auto& t) { return t.status == "completed"; });
    emit("progress", std::nullopt,
         {{"completed", done}, {"total", mission.tasks.size()}, {"cost", mission.total_cost}});
    mission.updated_at = now;
  }

  // The batch's workers, each told through `started` whether the save that marks it running
  // was flushed and its start announced.
  std::vector<std::future<WorkerRun>> start_batch(const std::shared_future<bool>& started) {
    std::vector<std::future<WorkerRun>> running;
    running.reserve(batch_.size());
    for (auto& input : batch_) {
      input.started = started;
      running.push_back(runtime::spawn_with_result([worker = in_.worker, input = std::move(input)]() mutable {
        return worker(std::move(input));
      }));
    }
    return running;
  }

  std::vector<WorkerRun> join_batch(std::vector<std::future<WorkerRun>>& running) {
    std::vector<WorkerRun> runs;
    runs.reserve(running.size());
    for (std::size_t i = 0; i < running.size(); ++i) {
      try {
        runs.push_back(running[i].get());
      } catch (const std::exception& e) {
        // A worker that threw still ends its task.
        WorkerRun failed{started_.tasks[batch_index_[i]].id, batch_index_[i], {}};
        failed.outcome.error = std::string("Worker failed: ") + e.what();
        runs.push_back(std::move(failed));
      }
    }
    return runs;
  }

  // One locked step per cycle: the last batch's outcomes applied and the next step decided on
  // the same fresh copy, saved once.
  bool cycle() {
    Next next = Next::end;
    bool loaded = false, applied = false;
    base::JournalFlush durable;
    auto saved = update_sandbox_mission(
        in_.sandbox_path, in_.mission_id,
        [&](RemoteMission& mission) -> std::expected<void, std::string> {
          loaded = true;
          if (!runs_.empty()) {
            apply(mission, runs_);
            applied = true;
          }
          decide(mission, next);
          if (next == Next::stop && !applied) return std::unexpected(std::string());
          return {};
        },
        &durable, &ahead_);
    if (!loaded) {
      if (runs_.empty()) {
        log_->error("Mission orchestrator: failed to load mission: {}", saved.error());
        return false;
      }
      // The copy could not be read back: the outcomes land on the copy the batch started from,
      // and the next cycle reads it again.
      log_->error("Mission {}: failed to reload mission after a batch: {}", in_.mission_id, saved.error());
      apply(started_, runs_);
      runs_.clear();
      if (auto stored = store_sandbox_mission(in_.sandbox_path, started_); !stored) return save_failed(stored.error());
      flush();
      return true;
    }
    if (!saved && (next != Next::stop || applied)) return save_failed(saved.error());
    runs_.clear();
    if (saved && next == Next::batch) {
      // The copy as saved is the one the batch started from (taken, not copied, between waves).
      started_ = std::move(*saved);
      // The workers start while the save that marks them running is flushed; what they tell or
      // do waits for that flush and their start events.
      batch_index_.clear();
      for (const auto& input : batch_) batch_index_.push_back(input.task_index);
      std::promise<bool> told;
      auto running = start_batch(told.get_future().share());
      if (auto flushed = durable(); !flushed) {
        told.set_value(false);
        (void)join_batch(running);
        return save_failed(flushed.error());
      }
      flush();
      told.set_value(true);
      // While the workers run: the next cycle finds the copy it saved already parsed.
      ahead_.read_ahead();
      runs_ = join_batch(running);
      return true;
    }
    if (saved && durable) {
      // The end's save is made durable by closing the journal: one atomic write of the copy.
      auto made = next == Next::end ? close_sandbox_journal(in_.sandbox_path, in_.mission_id) : durable();
      if (!made) return save_failed(made.error());
    }
    flush();
    if (next == Next::stop) {
      log_->info("Mission {}: status is '{}', stopping orchestrator", in_.mission_id, stopped_status_);
      return false;
    }
    return next == Next::again;
  }

  // Going on would read the old copy again and start the same tasks once more.
  bool save_failed(const std::string& error) {
    pending_.clear();
    log_->error("Mission {}: failed to save mission, stopping orchestrator: {}", in_.mission_id, error);
    return false;
  }

  OrchestratorInputs in_;
  std::shared_ptr<spdlog::logger> log_;
  std::vector<MissionEvent> pending_;  // sent once what they tell is saved
  std::vector<MissionWorkerInput> batch_;
  std::vector<std::size_t> batch_index_;
  std::vector<WorkerRun> runs_;  // the last batch's outcomes, not yet on the copy
  RemoteMission started_;  // the copy as the current batch started
  std::string stopped_status_;
  std::shared_ptr<const net::HttpClient> client_;
  CopyReadAhead ahead_;  // the copy this run last saved
};

}  // namespace

std::string dependency_context(const RemoteMission& mission, const RemoteMissionTask& task) {
  std::string context;
  for (const auto& id : task.depends_on) {
    auto found = std::find_if(mission.tasks.begin(), mission.tasks.end(),
                              [&](const RemoteMissionTask& t) { return t.id == id; });
    if (found == mission.tasks.end() || !found->result_summary) continue;
    context += "### " + found->title + " (" + found->id + ")\n" + *found->result_summary + "\n\n";
  }
  return context;
}

void run_mission_orchestrator(OrchestratorInputs inputs) { Orchestrator(std::move(inputs)).run(); }

}  // namespace kestrune::commands::missions
