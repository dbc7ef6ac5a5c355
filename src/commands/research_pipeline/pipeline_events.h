#pragma once
// The pipeline's events toward the page, and the reporters the search phase hands the tool loop:
// each model text, tool call and tool result becomes one activity event with the cost so far.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "commands/agent/agent_loop/provider_tool_loop.h"
#include "commands/research_pipeline/pipeline_records.h"
#include "shell/app_handle.h"
#include "shell/event.h"

namespace kestrune::commands::research_pipeline {

inline constexpr shell::PageEvent<PipelinePhaseEvent> kPhaseChange{kPhaseChangeEvent};
inline constexpr shell::PageEvent<PipelineActivityEvent> kActivity{kActivityEvent};
inline constexpr shell::PageEvent<PipelineDocumentEvent> kDocumentUpdate{kDocumentUpdateEvent};
inline constexpr shell::PageEvent<PipelineCompletedEvent> kCompleted{kCompletedEvent};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kPhaseChange), shell::declared(kActivity),
                                                shell::declared(kDocumentUpdate), shell::declared(kCompleted)};

void emit_phase(shell::AppHandle& app, const std::string& session_id, std::string phase, std::string detail);
void emit_activity(shell::AppHandle& app, const std::string& session_id, std::string activity_type,
                   std::optional<std::string> tool, std::string detail, double cost_so_far);
void emit_document(shell::AppHandle& app, const std::string& session_id, const std::string& document);
void emit_completed(shell::AppHandle& app, const std::string& session_id, const std::string& document,
                    double total_cost, const std::string& title);

// The run's cost so far, shared between the run and its reporters.
struct RunningCost {
  std::mutex mutex;
  double value = 0;
  double read() {
    std::lock_guard lock(mutex);
    return value;
  }
  void set(double cost) {
    std::lock_guard lock(mutex);
    value = cost;
  }
};

// The three reporters: "tool_call" (arguments cut to 200 bytes), "tool_result" and "text" (cut
// to 500 bytes), each with the running cost at that moment.
agent::agent_loop::AgentLoopCallbacks activity_callbacks(std::shared_ptr<shell::AppHandle> app,
                                                         std::string session_id,
                                                         std::shared_ptr<RunningCost> cost);

}  // namespace kestrune::commands::research_pipeline
