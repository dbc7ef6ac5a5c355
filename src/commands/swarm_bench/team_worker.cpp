/*
 * Runs a worker's loop: a task is popped from the team's own queue or stolen, attempted by the
 * model in a workspace, tested, then settled or handed back for another try. handle_task numbers
 * the attempt, lists it as running in the shared team state, and moves it to the completed ones
 * once run_bench_task returns. Workers share RunShared, where attempt counts, resolved keys, teams
 * and pending reviews each have their own mutex, none of them held while an attempt runs.
 */
#include "commands/swarm_bench/team_worker.h"

#include <algorithm>

#include "base/utf8.h"
#include "commands/swarm_bench/agent_tools.h"
#include "commands/swarm_bench/bench_events.h"
#include "commands/swarm_bench/bench_paths.h"
#include "commands/swarm_bench/bench_registry.h"
#include "commands/swarm_bench/ratings_store.h"
#include "commands/swarm_bench/review.h"
#include "commands/usage/iso_time.h"
#include "commands/usage/usage_store.h"
#include "pricing/model_cost.h"
#include "providers/dispatch.h"
#include "providers/run_control.h"
#include "providers/wire_text.h"

namespace kestrune::commands::swarm_bench {

namespace {

// The first `count` characters (whole code points) of `text`.
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte gives the width: 0xC3 begins two bytes, 0xE2 three, 0xF0 four. A stray
    // continuation byte such as 0x80 counts as one character, so malformed text still moves the
    // loop on.
    std::size_t width = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    at = std::min(text.size(), at + width);
  }
  return std::string(text.substr(0, at));
}

BenchActivity activity(std::string type, std::optional<std::string> tool, std::string summary) {
  return {wall_clock_ms(), std::move(type), std::move(tool), std::move(summary)};
}

providers::AgentCallbacks callbacks_for(const std::shared_ptr<RunShared>& run, std::string task_id,
                                        std::string team_id) {
  // The lambda owns the shared run and copies of both ids, so the callbacks stay valid however
  // long the agent loop keeps them.
  auto send = [run, task_id, team_id](BenchActivity entry) {
    emit_bench_event(run->app, task_activity_event(run->run_id, task_id, team_id, entry));
  };
  providers::AgentCallbacks callbacks;
  callbacks.on_text = [send](const std::string& text) { send(activity("text", std::nullopt, first_chars(text, 200))); };
  callbacks.on_tool_call = [send](const providers::ToolCall& call) {
    send(activity("tool_call", call.name, describe_tool_call(call.name, call.input)));
  };
  callbacks.on_tool_result = [send](const std::string&, const std::string& text) {
    send(activity("tool_result", std::nullopt, first_chars(text, 200)));
  };
  return callbacks;
}

// Called once an attempt has got as far as its tests, passed or not; an error from run_bench_task
// leaves no usage record. All attempts of a run share its id as their session.
void record_agent_usage(const RunShared& run, std::string_view model, const providers::AgentLoopResult& result) {
  usage::UsageRecord record;
  record.ts = usage::now_iso8601();
  record.session_id = run.run_id;
  record.model = std::string(model);
  record.source = "benchmark";
  record.input_tokens = result.input_tokens;
  record.output_tokens = result.output_tokens;
  usage::record_usage_event("", record.with_cost(pricing::compute_model_cost(model)));
}

// The registry's flag is looked at here, between tasks; the stop source also reaches the model
// loop, tools and tests of an attempt under way.
bool cancelled(const RunShared& run) { return bench_registry().cancel_requested() || run.stop.stop_requested(); }

void pause(const RunShared& run, std::chrono::milliseconds duration) {
  providers::sleep_unless_stopped(duration, run.stop.get_token());
}

// A review of the team's solution, unless the run was closed meanwhile.
void review(const std::shared_ptr<RunShared>& run, const BenchTask& task, const std::string& team_id) {
  // Check and push share one lock: if `closed` were set between them, the new future would land in
  // a list the driver has already taken.
  std::lock_guard lock(run->reviews_mutex);
  if (run->closed) return;
  run->pending_reviews.push_back(
      spawn_review(run->run_id, task, team_id, run->config.review_model, run->keys, run->app));
}

struct Acquired {
  std::string task_id;
  std::optional<std::string> stolen_from;
};

void handle_task(const std::shared_ptr<RunShared>& run, const std::string& team_id, const std::string& model,
                 std::uint64_t worker_id, const Acquired& acquired) {
  // `task` refers into run->tasks for the whole attempt without a lock, so that vector must not
  // change while workers run. An unknown id is dropped without an event.
  auto found = std::ranges::find(run->tasks, acquired.task_id, &BenchTask::id);
  if (found == run->tasks.end()) return;
  const BenchTask& task = *found;
  const BenchmarkMode mode = run->config.mode;
  const std::string key = attempt_key(mode, team_id, task.id);
  std::uint64_t number = 0;
  {
    auto lock = bench_lock(run->counts_mutex);
    // A new key starts at zero, so the first attempt is number 0. In competitive mode teams share
    // the key, and a thief continues the count of the team that failed before.
    number = run->attempt_counts[key]++;
  }
  TaskAttempt attempt;
  attempt.task_id = task.id;
  attempt.team_id = team_id;
  attempt.worker_id = worker_id;
  attempt.attempt_number = number;
  attempt.status = AttemptStatus::running;
  attempt.was_stolen = acquired.stolen_from.has_value();
  attempt.stolen_from = acquired.stolen_from;
  attempt.started_at = wall_clock_ms();
  {
    auto lock = bench_lock(run->teams_mutex);
    if (auto team = std::ranges::find(run->teams, team_id, &TeamState::id); team != run->teams.end()) {
      // The team gets a copy still marked running; later changes go to the local `attempt`, which
      // takes its place at the end.
      team->current_tasks.push_back(attempt);
      team->deque_size = run->queues->queue_len(team_id);
    }
  }
  emit_bench_event(run->app, task_started_event(run->run_id, task.id, team_id, worker_id, number, attempt.was_stolen));
  {
    auto lock = bench_lock(run->teams_mutex);
    emit_team_update(run->app, run->run_id, team_id, run->teams);
  }

  auto outcome = run_bench_task(run, task, team_id, model);
  attempt.completed_at = wall_clock_ms();
  // Guards against a wall clock set back meanwhile: started 1200, completed 1000 gives 1000 - 1000
  // = 0.
  attempt.duration_ms = *attempt.completed_at - std::min(*attempt.completed_at, *attempt.started_at);

  auto resolve = [&] {
    auto lock = bench_lock(run->resolved_mutex);
    run->resolved.insert(key);
  };
  // Reads `attempt` by reference, so its status and error must be set before the call.
  auto count = [&](bool passed) {
    auto lock = bench_lock(run->teams_mutex);
    record_team_attempt(run->teams, team_id, attempt, passed, *run->queues);
  };
  const bool comparison = mode == BenchmarkMode::comparison;
  if (!outcome) {
    // An attempt that could not be made is final at once: max_retries is not consulted, and the
    // key is resolved so that the run can finish.
    attempt.status = AttemptStatus::failed;
    attempt.error = outcome.error();
    count(false);
    resolve();
    emit_bench_event(run->app, task_failed_event(run->run_id, task.id, team_id, attempt));
    if (comparison) review(run, task, team_id);
  } else {
    attempt.cost = outcome->agent.cost_usd;
    attempt.input_tokens = outcome->agent.input_tokens;
    attempt.output_tokens = outcome->agent.output_tokens;
    attempt.iterations = outcome->agent.iterations;
    record_agent_usage(*run, model, outcome->agent);
    if (outcome->tests.passed) {
      attempt.status = AttemptStatus::passed;
      count(true);
      resolve();
      emit_bench_event(run->app, task_passed_event(run->run_id, task.id, team_id, attempt));
      if (comparison) review(run, task, team_id);
    } else {
      attempt.status = AttemptStatus::failed;
      attempt.error = std::string(providers::utf8_prefix(outcome->tests.output, 500));
      // With max_retries 2, attempts 0 and 1 go back to the queue and attempt 2 is final, three
      // tries in all. A returned task is neither counted nor resolved, so its key does not bring
      // the run closer to its end.
      if (number < run->config.max_retries) {
        run->queues->return_task(team_id, task.id);
        emit_bench_event(run->app, task_returned_event(run->run_id, task.id, team_id,
                                                       "Attempt " + std::to_string(number + 1) + " failed, retrying"));
      } else {
        count(false);
        resolve();
        emit_bench_event(run->app, task_failed_event(run->run_id, task.id, team_id, attempt));
        if (comparison) review(run, task, team_id);
      }
    }
  }

  {
    auto lock = bench_lock(run->teams_mutex);
    if (auto team = std::ranges::find(run->teams, team_id, &TeamState::id); team != run->teams.end()) {
      // Task and worker id together pick the entry, so attempts of the team's other workers stay
      // listed.
      std::erase_if(team->current_tasks, [&](const TaskAttempt& current) {
        return current.task_id == task.id && current.worker_id == worker_id;
      });
      team->completed_tasks.push_back(attempt);
      team->deque_size = run->queues->queue_len(team_id);
    }
  }
  bool open = false;
  {
    std::lock_guard lock(run->reviews_mutex);
    open = !run->closed;
  }
  if (open) {
    // The callback locks teams_mutex itself, so the caller must not hold it here.
    bench_registry().update_run_if(run->run_id, [&](BenchmarkRun& record) {
      record.resolved_tasks = run->resolved_count();
      auto lock = bench_lock(run->teams_mutex);
      record.teams = run->teams;
    });
  }
  auto lock = bench_lock(run->teams_mutex);
  emit_team_update(run->app, run->run_id, team_id, run->teams);
}

}  // namespace

std::size_t RunShared::resolved_count() {
  auto lock = bench_lock(resolved_mutex);
  return resolved.size();
}

// Decides what teams share: with two teams and 30 tasks, comparison mode can resolve 60 keys and
// competitive mode 30. total_tasks must count the same way for team_worker to see the end.
std::string attempt_key(BenchmarkMode mode, std::string_view team_id, std::string_view task_id) {
  if (mode == BenchmarkMode::comparison) return std::string(team_id) + ":" + std::string(task_id);
  return std::string(task_id);
}

std::expected<AttemptOutcome, std::string> run_bench_task(const std::shared_ptr<RunShared>& shared,
                                                          const BenchTask& task, const std::string& team_id,
                                                          std::string_view model) {
  RunShared& run = *shared;
  auto files = builtin_bench_files(task.id);
  if (!files) return std::unexpected("Task files not found for " + task.id);
  auto workspace = benchmark_workspace_dir(run.run_id, team_id, task.id);
  if (!workspace) return std::unexpected("Failed to create workspace dir: " + workspace.error());
  // Each attempt writes the three files anew, so a retry in the same folder starts from the
  // skeleton again.
  if (auto laid = lay_out_task_files(*workspace, *files); !laid) return std::unexpected(laid.error());

  const std::stop_token stop = run.stop.get_token();
  providers::AgentLoopRequest request;
  request.model = std::string(model);
  request.system_prompt = std::string(kBenchSystemPrompt);
  request.prompt =
      "Implement the Go package in this workspace. Read template.go for the function signatures and "
      "solution_test.go for the tests. Implement the solution in template.go so all tests pass.\n\nTask: " +
      task.name + "\nDescription: " + task.description;
  request.tools = bench_tool_definitions();
  request.tool_runner = [folder = *workspace, stop](std::string name,
                                                    nlohmann::json input) -> std::expected<std::string, std::string> {
    return execute_bench_tool(folder, name, input, stop);
  };
  request.max_iterations = run.config.max_iterations;
  request.max_tokens = run.config.max_tokens;
  request.control.stop = stop;
  request.callbacks = callbacks_for(shared, task.id, team_id);
  auto agent = providers::run_agent(std::move(request), run.keys);
  if (!agent) return std::unexpected(agent.error().display());
  return AttemptOutcome{std::move(*agent), run_go_tests(*workspace, stop)};
}

void team_worker(std::shared_ptr<RunShared> run, std::string team_id, std::string model, std::uint64_t worker_id) {
  while (!cancelled(*run)) {
    Acquired acquired;
    if (auto own = run->queues->pop(team_id)) {
      acquired.task_id = std::move(*own);
    } else {
      if (auto wait = run->queues->backoff_ms(team_id); wait > 0) pause(*run, std::chrono::milliseconds(wait));
      auto stolen = run->queues->steal(team_id);
      if (!stolen) {
        // Empty queues are reason enough to leave though attempts may still be running: a worker
        // that returns a task loops round and can pop it itself. The idle pause is for a failed
        // steal while some queue still holds tasks.
        if (run->resolved_count() >= run->total_tasks || run->queues->all_empty()) return;
        pause(*run, run->timings.idle_pause);
        continue;
      }
      // Must come before the moves below, which take the strings it reads.
      emit_bench_event(run->app, task_stolen_event(run->run_id, stolen->task_id, stolen->victim_team_id, team_id));
      {
        auto lock = bench_lock(run->teams_mutex);
        for (auto& team : run->teams) {
          // tasks_stolen_by goes up for the thief, tasks_stolen for the team that lost the task.
          if (team.id == team_id) ++team.tasks_stolen_by;
          if (team.id == stolen->victim_team_id) ++team.tasks_stolen;
        }
      }
      acquired.task_id = std::move(stolen->task_id);
      acquired.stolen_from = std::move(stolen->victim_team_id);
    }
    handle_task(run, team_id, model, worker_id, acquired);
  }
}

}  // namespace kestrune::commands::swarm_bench
