#pragma once
// The tools a research model may call: Brave answers and web search, project file reads and
// guarded shell commands (each successful call of the search phase appended to findings.jsonl),
// the writing phase's section tools, the editor chat's document tools, and the markdown section
// replacement behind update_section.

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/agent/agent_loop/provider_tool_loop.h"
#include "shell/app_handle.h"

namespace kestrune::commands::research_pipeline {

using agent::agent_loop::LoopToolExecutor;

inline constexpr std::size_t kToolOutputLimit = 10'000;

// quick_answer, deep_search, execute_command, read_file in the provider's shape.
std::vector<nlohmann::json> research_tool_definitions(std::string_view provider);
// write_section, finalize_document.
std::vector<nlohmann::json> assembly_tool_definitions(std::string_view provider);
// The four research tools, then write_document and update_section.
std::vector<nlohmann::json> editor_tool_definitions(std::string_view provider);

// Every call fails with "No tools available in this phase (called: {name})".
LoopToolExecutor no_tools_in_phase();

struct ResearchToolContext {
  std::string project_folder;   // working folder of commands, base of relative paths
  std::string research_folder;  // where findings.jsonl lives
  std::optional<std::string> brave_key;
  std::stop_token stop;  // kills a running command when the run is stopped
  std::shared_ptr<const net::HttpClient> client = {};  // the run's, for its searches; none: one per search
};
LoopToolExecutor make_research_executor(ResearchToolContext context);

// The document being assembled by the writing phase.
struct AssemblyState {
  std::mutex mutex;
  std::string document;
};
LoopToolExecutor assembly_executor(std::shared_ptr<shell::AppHandle> app, std::string session_id,
                                   std::string research_folder, std::shared_ptr<AssemblyState> state);

// The editor chat's working copy of the document.
struct EditorDocState {
  std::mutex mutex;
  std::string document;
};
struct EditorToolContext {
  std::shared_ptr<shell::AppHandle> app;
  std::string session_id;
  std::string research_folder;
  std::string project_folder;
  std::optional<std::string> brave_key;
  std::shared_ptr<EditorDocState> working_copy;
  std::stop_token stop;
};
LoopToolExecutor pipeline_editor_executor(EditorToolContext context);

// The section under `heading` (trimmed) replaced by `content` up to the next heading of the same
// or a higher level; appended after a blank line when the heading is not a line of the document.
std::string replace_markdown_section(std::string_view document, std::string_view heading, std::string_view content);

}  // namespace kestrune::commands::research_pipeline
