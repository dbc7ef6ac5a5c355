#pragma once
// The deep research commands: start a task on the maker's service, Gemini or OpenAI; read one
// task, its report or the recent tasks; cancel a task.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/deep_research/deep_research_records.h"
#include "knowledge/store.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::deep_research {

// The new task's id; the task row exists, the task is registered and its run has started.
std::expected<std::string, std::string> start_deep_research(const DeepResearchRequest& request,
                                                            state::AppState& state, shell::AppHandle& app);

// At start: the tasks an earlier run of the app left queued or in progress. An OpenAI or Gemini
// task, which its provider goes on with under its stored id, is followed again with the key the
// app holds now, or waits for one (tasks_left_running.h); a task of the maker's service, whose run
// streamed to the app that closed, is marked failed, saying why.
void follow_tasks_left_running(state::AppState& state, shell::AppHandle& app);
// After a key was set for `provider`: its tasks that wait for one are followed with it.
void follow_tasks_waiting_for_key(state::AppState& state, shell::AppHandle& app, std::string_view provider);

// A task that waits for its provider's key is read with the words that say so as its error.
std::expected<DeepResearchTask, std::string> deep_research_status(const state::AppState& state,
                                                                  ::kestrune::knowledge::KnowledgeStoreHandle& store,
                                                                  const std::string& task_id);
std::expected<DeepResearchTask, std::string> deep_research_get_report(const state::AppState& state,
                                                                      ::kestrune::knowledge::KnowledgeStoreHandle& store,
                                                                      const std::string& task_id);
// Newest first; 50 when no limit is given.
std::expected<std::vector<DeepResearchTask>, std::string> deep_research_list(
    const state::AppState& state, ::kestrune::knowledge::KnowledgeStoreHandle& store,
    std::optional<std::uint64_t> limit);

// Stops the run and marks the task cancelled (a completed or failed task keeps its status); an
// OpenAI task is cancelled at OpenAI too.
std::expected<void, std::string> deep_research_cancel(state::AppState& state, ::kestrune::knowledge::KnowledgeStoreHandle& store,
                                                      const std::string& task_id);

}  // namespace kestrune::commands::deep_research
