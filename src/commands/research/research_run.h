#pragma once
// One iterative research run: the model searches the web over several iterations (streamed xAI
// Responses, or the maker's chat with search in managed mode) and writes a sourced Markdown
// report, kept in research_reports and streamed to the page as "research:" events. The run
// answers when it has completed, been cancelled (its id left the running set) or failed.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "commands/research/research_records.h"
#include "knowledge/store.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::state {

// A running research report; research_cancel drops it and the run stops at its next iteration.
struct ResearchJob {};

}  // namespace kestrune::state

namespace kestrune::commands::research {

inline constexpr std::string_view kLogTarget = "kestrune_lib::commands::research";

// Where xAI is reached (an origin; "/v1/responses" is added) and how each attempt is bounded.
struct ResearchSettings {
  std::string xai = "https://api.x.ai";
  std::chrono::milliseconds attempt_timeout{120'000};
  std::vector<std::chrono::milliseconds> retry_waits{std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)};
};
ResearchSettings research_settings();
void set_research_settings(ResearchSettings settings);

// 4 for "quick", 20 for "deep", 10 for anything else.
std::uint64_t max_iterations_for(const std::string& depth);
// The run's system prompt, with the path's focus paragraph when there is a goal.
std::string research_instructions(const std::optional<std::string>& goal, bool managed);
std::string first_prompt(const ResearchRequest& request);

std::expected<ResearchResult, std::string> research_start(const ResearchRequest& request, state::AppState& state,
                                                          shell::AppHandle& app,
                                                          kestrune::knowledge::KnowledgeStoreHandle& store);

// The command: the run, then its line in the tool-use log.
std::expected<ResearchResult, std::string> research_start_command_body(
    const ResearchRequest& request, state::AppState& state, shell::AppHandle& app,
    kestrune::knowledge::KnowledgeStoreHandle& store);

}  // namespace kestrune::commands::research
