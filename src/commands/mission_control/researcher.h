#pragma once
// Research missions: the planner, the search phase with its four tools, the parallel synthesis
// workers, the writer, the pipeline that runs them from where the folder says it stopped, one
// phase alone, and the document chat. Every step reports through session.json, the activity log
// and "mission-control-event".

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/mission_control/research_records.h"
#include "providers/agent_loop.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::mission_control {

// What every phase of one run shares.
struct ResearchRun {
  std::shared_ptr<shell::AppHandle> app;
  providers::ProviderKeys keys;
  std::string brave_key;
  std::stop_token stop;  // a deletion ends the run's model calls and commands
};

// Status, artefacts, save, research_phase_change and, for phases 0 to 3, the opening entry.
void enter_research_phase(ResearchSession& session, const std::shared_ptr<shell::AppHandle>& app,
                          std::uint64_t phase);
// research_activity to the page, then an append to researcher.jsonl on its own task.
void record_research_activity(const std::shared_ptr<shell::AppHandle>& app, const std::string& session_id,
                              TaskActivity activity);
providers::AgentCallbacks research_activity_hooks(const std::string& session_id, const std::string& role,
                                                  std::shared_ptr<shell::AppHandle> app);
// "reading: {path}", "searching: {first 60 bytes}", …
std::string researcher_tool_summary(std::string_view tool, const nlohmann::json& args);

// quick_answer, deep_search, execute_command, read_file.
std::vector<providers::ToolDef> researcher_tool_definitions();
// The four above, then write_document and update_document_section.
std::vector<providers::ToolDef> spec_writer_tool_definitions();
std::vector<providers::ToolDef> final_writer_tool_definitions();

// The writer phase's system prompt, word for word ("specification" and "spec" included).
inline constexpr std::string_view kResearchWriterPrompt =
    "You are an expert specification writer. You will receive analyzed research summaries about a topic. Your job is "
    "to combine them into a single, comprehensive, well-structured spec document.\n\n## Document Format\nThe spec "
    "document should be well-structured markdown with:\n- Clear title and overview\n- Technical requirements and "
    "dependencies (with specific version numbers)\n- Architecture decisions (informed by current best practices)\n- "
    "Implementation details specific to the host environment\n- File/directory structure\n- Key APIs and "
    "interfaces\n- Step-by-step implementation guidance\n- Cited sources where relevant\n\n## Instructions\n- "
    "Combine all summaries into one cohesive document \xE2\x80\x94 no duplicates\n- Use the write_document tool to "
    "save the final document\n- Be comprehensive but organized\n- Include all specific version numbers, code "
    "examples, and URLs from the summaries";

// One researcher tool; only a failed Brave call is a failure.
std::expected<std::string, std::string> run_researcher_tool(const std::string& brave_key, std::string_view name,
                                                            const nlohmann::json& args, std::stop_token stop = {});
// The search phase's runner: every text result also becomes a line of findings.jsonl.
std::expected<std::string, std::string> execute_researcher_tool(const std::string& session_id,
                                                                const std::string& brave_key, std::string_view name,
                                                                const nlohmann::json& args, std::stop_token stop = {});

struct PlanResult {
  std::string plan;
  double cost = 0;
};
std::expected<PlanResult, std::string> research_plan(const ResearchSession& session, const ResearchRun& run);
std::expected<double, std::string> research_search(const ResearchSession& session, const std::string& plan,
                                                   const ResearchRun& run);
std::expected<double, std::string> research_synthesize(const ResearchSession& session, const ResearchRun& run);
// Sets the session's document when the writer produced one.
std::expected<double, std::string> research_write_document(ResearchSession& session, const ResearchRun& run);

// The whole run from the resume point the folder gives; ends editing or stopped.
void run_research_pipeline(ResearchSession session, const ResearchRun& run);
// One named phase; "Unknown phase: " for any other name; stopped on a failure.
void run_research_phase(ResearchSession session, const std::string& phase, const ResearchRun& run);

// The section under `heading` replaced by `content`, or a new "## " section at the end.
std::string update_section_by_heading(std::string_view document, std::string_view heading, std::string_view content);

// The chat's shared document and what its tools need.
struct EditorContext {
  std::shared_ptr<shell::AppHandle> app;
  std::string session_id;
  std::string brave_key;
  std::shared_ptr<std::mutex> mutex;
  std::shared_ptr<std::string> document;
};
std::expected<std::string, std::string> research_editor_tool(const EditorContext& context, std::string_view name,
                                                             const nlohmann::json& args);

// One chat message: the model's final text, or "Research session {id} not found" / the
// provider's error.
std::expected<std::string, std::string> chat_researcher(const std::string& id, const std::string& message,
                                                        const ResearchRun& run);

}  // namespace kestrune::commands::mission_control
