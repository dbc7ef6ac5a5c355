#pragma once
// The direct xAI road: the run drives its own turns against the Responses interface, runs the
// tools the model asks for under the guards and approvals, and ends completed, at its step
// limit, cancelled or failed.

#include <expected>
#include <string>

#include "commands/agent/session/run_context.h"

namespace kestrune::commands::agent::session {

std::expected<AgentRunResponse, std::string> run_xai_road(RunContext& run);

// The next run label: "A-1" for the first run of the process.
std::string next_run_label();

// The pieces of the road that tests reach directly.
namespace xai_detail {
// The request body of one iteration, and the text sent: the body's bytes as dump() writes them.
nlohmann::json request_body(const RunContext& run, const nlohmann::json& input,
                            const std::optional<std::string>& previous_response_id);
std::string request_text(const RunContext& run, const nlohmann::json& input,
                         const std::optional<std::string>& previous_response_id);
// "Completed: {} tools, ${}{}" and its step-limit twin.
std::string summary_text(std::string_view lead, std::uint64_t tool_calls, double cost,
                         const std::vector<std::string>& tool_names);
// The checkpoint message of a tool call, or nothing for tools that make no checkpoint.
std::optional<std::string> checkpoint_description(std::string_view tool, std::string_view arguments);
// The diff shown with an approval question, when one can be made.
std::optional<std::string> approval_diff(std::string_view tool, std::string_view arguments, const std::string& project);
}  // namespace xai_detail

}  // namespace kestrune::commands::agent::session
