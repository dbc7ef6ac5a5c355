#include "commands/worktree/arena_run.h"

#include <future>

#include "base/logger.h"
#include "commands/usage/usage_store.h"
#include "commands/worktree/arena_store.h"
#include "commands/worktree/review.h"
#include "commands/worktree/worktree_events.h"
#include "commands/worktree/worktree_git.h"
#include "pricing/model_cost.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::worktree {
namespace {

auto logger() { return base::logger_for("kestrune_lib::commands::worktree"); }

ArenaAgent* find_agent(Arena& arena, const std::string& id) {
  for (auto& agent : arena.agents) {
    if (agent.id == id) return &agent;
  }
  return nullptr;
}

void record_review_usage(const Arena& arena, const ReviewOutcome& outcome) {
  usage::UsageRecord record;
  record.ts = now_iso8601();
  record.session_id = arena.id;
  record.model = outcome.review.review_model;
  record.source = "arena";
  record.input_tokens = outcome.input_tokens;
  record.output_tokens = outcome.output_tokens;
  usage::record_usage_event("", record.with_cost(pricing::compute_model_cost(record.model)));
}

}  // namespace

std::expected<AgentRunOutcome, std::string> run_agent_with_time_limit(std::uint64_t max_duration_secs,
                                                                      std::stop_token arena_stop, AgentWork work) {
  const auto now = std::chrono::steady_clock::now();
  const auto limit = std::chrono::seconds(std::min<std::uint64_t>(max_duration_secs, 100ULL * 365 * 24 * 3600));
  AgentLimits limits;
  limits.deadline = now + limit;
  auto agent_stop = std::make_shared<std::stop_source>();
  limits.stop = agent_stop->get_token();
  std::stop_callback forward(arena_stop, [agent_stop] { agent_stop->request_stop(); });

  auto result = runtime::spawn_with_result([work = std::move(work), limits] { return work(limits); });
  const bool finished = result.wait_until(limits.deadline) == std::future_status::ready;
  if (!finished) agent_stop->request_stop();
  try {
    auto outcome = result.get();
    if (!finished) return std::unexpected(std::string(kTimedOut));
    return outcome;
  } catch (const std::exception& error) {
    if (!finished) return std::unexpected(std::string(kTimedOut));
    return std::unexpected("Agent task failed: " + std::string(error.what()));
  } catch (...) {
    if (!finished) return std::unexpected(std::string(kTimedOut));
    return std::unexpected(std::string("Agent task failed"));
  }
}

void save_run_copy(Arena& arena) {
  std::lock_guard lock(arena_write_lock());
  auto stored = store::load_arena(arena.id);
  if (stored && !*stored) return;  // cleaned up meanwhile
  if (stored && *stored) {
    if ((*stored)->status == ArenaStatus::cancelled) {
      arena.status = ArenaStatus::cancelled;
      arena.completed_at = (*stored)->completed_at;
    }
    if ((*stored)->winner_agent_id) arena.winner_agent_id = (*stored)->winner_agent_id;
  }
  if (auto saved = store::save_arena(arena); !saved) logger()->warn("[worktree] Save failed: {}", saved.error());
}

void run_arena(ArenaRunInput input) {
  Arena& arena = input.arena;
  const auto stop = input.running ? input.running->stop.get_token() : std::stop_token();
  for (auto& agent : arena.agents) {
    agent.status = AgentStatus::running;
    agent.started_at = now_iso8601();
    emit_worktree_event(input.app, agent_started_event(arena.id, agent.id));
  }
  save_run_copy(arena);

  std::vector<std::pair<std::string, std::future<std::expected<AgentRunOutcome, std::string>>>> tasks;
  // Confined unless the user accepted, at creation, that this arena's agents run unconfined.
  const bool confine = !arena.unconfined.value_or(false);
  for (const auto& agent : arena.agents) {
    AgentRunInput run{input.keys, arena, agent, input.config, input.app, {}, input.loop};
    AgentWork work = [run = std::move(run), confine](const AgentLimits& limits) mutable {
      run.limits = limits;
      run.limits.confine = confine;
      return run_agent(run);
    };
    const std::uint64_t seconds = arena.max_duration_secs;
    tasks.emplace_back(agent.id, runtime::spawn_with_result([seconds, stop, work = std::move(work)]() mutable {
                         return run_agent_with_time_limit(seconds, stop, std::move(work));
                       }));
  }

  for (auto& [agent_id, task] : tasks) {
    std::expected<AgentRunOutcome, std::string> result;
    try {
      result = task.get();
    } catch (const std::exception& error) {
      logger()->error("[worktree] Agent join error: {}", error.what());
      result = std::unexpected("Agent task failed: " + std::string(error.what()));
    }
    ArenaAgent* agent = find_agent(arena, agent_id);
    if (result) {
      if (agent) {
        agent->status = AgentStatus::completed;
        agent->completed_at = now_iso8601();
        agent->output = result->output;
        agent->cost = result->cost;
        agent->iterations = result->iterations;
        agent->verification_passed.reset();
        agent->verification_not_run.reset();
        if (!result->verifications.empty()) {
          const auto& last = result->verifications.back();
          if (last.not_run) {
            agent->verification_not_run = last.not_run;
          } else {
            agent->verification_passed = last.passed;
          }
        }
        agent->files_changed = diff_files(agent->worktree_path, arena.source_branch).size();
      }
      emit_worktree_event(input.app, agent_completed_event(arena.id, agent_id, result->output, result->cost));
    } else {
      const bool cancelled = stop.stop_requested();
      const std::string error = cancelled ? std::string(kCancelled) : result.error();
      if (agent) {
        agent->status = cancelled ? AgentStatus::cancelled : AgentStatus::failed;
        agent->completed_at = now_iso8601();
        agent->error = error;
      }
      emit_worktree_event(input.app, agent_failed_event(arena.id, agent_id, error));
    }
  }

  if (input.config.review_model && !stop.stop_requested()) {
    std::vector<ArenaAgent> completed;
    for (const auto& agent : arena.agents) {
      if (agent.status == AgentStatus::completed) completed.push_back(agent);
    }
    providers::RunControl control;
    control.stop = stop;
    for (const auto& agent : completed) {
      ReviewInput review_input{*input.config.review_model, agent.id, agent.worktree_path, arena.source_branch,
                               agent.prompt};
      auto reviewed = review_changes(review_input, input.keys, control);
      if (!reviewed) {
        logger()->error("[worktree] Review failed for agent {}: {}", agent.id, reviewed.error());
        continue;
      }
      if (reviewed->called_model) record_review_usage(arena, *reviewed);
      arena.total_cost += reviewed->review.review_cost;
      if (ArenaAgent* stored = find_agent(arena, agent.id)) stored->review = reviewed->review;
      if (!arena.reviews) arena.reviews.emplace();
      arena.reviews->push_back(reviewed->review);
      emit_worktree_event(input.app, agent_review_event(arena.id, reviewed->review));
    }
  }

  arena.status = ArenaStatus::completed;
  arena.completed_at = now_iso8601();
  for (const auto& agent : arena.agents) arena.total_cost += agent.cost;
  save_run_copy(arena);
  emit_worktree_event(input.app, arena_completed_event(arena.id, arena.total_cost));
  if (input.running) finish_arena(arena.id);
}

}  // namespace kestrune::commands::worktree
