#pragma once
// One-line summaries of tool calls and tool results for the agent logs, and the cut rule for
// free texts. Pure functions: no state, no failure.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune::knowledge {

// Trims white space; a text longer than `max` bytes keeps its first `max` bytes (never splitting
// a character) followed by "... [truncated]".
std::string session_log_truncate(std::string_view text, std::size_t max);

// The arguments the model sent for a tool call, reduced by the tool's own rule.
std::string session_log_tool_summary(std::string_view tool, std::string_view arguments_json);

// A tool's text result, reduced by the tool's own rule.
std::string session_log_tool_result(std::string_view tool, std::string_view result);

}  // namespace kestrune::knowledge
