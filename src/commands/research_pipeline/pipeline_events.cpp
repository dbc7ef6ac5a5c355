#include "commands/research_pipeline/pipeline_events.h"

#include "tools/catalogue_support.h"
#include "commands/research_pipeline/pipeline_records.h"
#include "records/records.h"

namespace kestrune::commands::research_pipeline {

using agent::support::truncate_with_marker;

void emit_phase(shell::AppHandle& app, const std::string& session_id, std::string phase, std::string detail) {
  shell::emit(app, kPhaseChange, PipelinePhaseEvent{session_id, std::move(phase), std::move(detail)});
}

void emit_activity(shell::AppHandle& app, const std::string& session_id, std::string activity_type,
                   std::optional<std::string> tool, std::string detail, double cost_so_far) {
  shell::emit(app, kActivity,
              PipelineActivityEvent{session_id, std::move(activity_type), std::move(tool), std::move(detail),
                                    cost_so_far});
}

void emit_document(shell::AppHandle& app, const std::string& session_id, const std::string& document) {
  shell::emit(app, kDocumentUpdate, PipelineDocumentEvent{session_id, document});
}

void emit_completed(shell::AppHandle& app, const std::string& session_id, const std::string& document,
                    double total_cost, const std::string& title) {
  shell::emit(app, kCompleted, PipelineCompletedEvent{session_id, document, total_cost, title});
}

agent::agent_loop::AgentLoopCallbacks activity_callbacks(std::shared_ptr<shell::AppHandle> app,
                                                         std::string session_id,
                                                         std::shared_ptr<RunningCost> cost) {
  agent::agent_loop::AgentLoopCallbacks callbacks;
  callbacks.on_tool_call = [app, session_id, cost](const agent::agent_loop::LoopToolCall& call) {
    const std::string arguments = call.arguments.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    emit_activity(*app, session_id, "tool_call", call.name, truncate_with_marker(arguments, 200), cost->read());
  };
  callbacks.on_tool_result = [app, session_id, cost](const std::string&, const std::string& text) {
    emit_activity(*app, session_id, "tool_result", std::nullopt, truncate_with_marker(text, 500), cost->read());
  };
  callbacks.on_text = [app, session_id, cost](const std::string& text) {
    emit_activity(*app, session_id, "text", std::nullopt, truncate_with_marker(text, 500), cost->read());
  };
  return callbacks;
}

}  // namespace kestrune::commands::research_pipeline
