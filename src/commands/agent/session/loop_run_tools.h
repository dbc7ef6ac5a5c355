#pragma once
// Two tools the run drives itself because they are long jobs with their own progress: the Gemini
// computer-use loop on a browser page, and a research job that writes a report.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/agent/session/run_context.h"
#include "providers/google/computer_use.h"

namespace kestrune::commands::agent::session {

inline constexpr std::uint64_t kComputerUseIterations = 20;
inline constexpr std::size_t kResearchReportCut = 3000;

std::string run_computer_use_tool(const RunContext& run, std::string_view arguments);

struct ResearchReport {
  std::string report_id;
  std::string report;
  std::uint64_t sources = 0;
  std::uint64_t iterations = 0;
  double cost = 0;
};
// The research area's job runner; until it installs one, research answers that it is missing.
using ResearchStarter = std::function<std::expected<ResearchReport, std::string>(
    shell::AppHandle& app, std::string query, std::optional<std::string> goal, std::string depth)>;
void set_research_starter(ResearchStarter starter);

std::string run_start_research_tool(const RunContext& run, std::string_view arguments);
// The tool's text for a finished report: the report cut to 3,000 bytes, then its id and figures.
std::string research_output(const ResearchReport& report);

// The computer-use loop; tests put in a stand-in.
using ComputerUseLoop = std::function<std::expected<providers::google::computer_use::ComputerUseOutcome, std::string>(
    providers::google::computer_use::RunInputs)>;
void set_computer_use_loop(ComputerUseLoop loop);

}  // namespace kestrune::commands::agent::session
