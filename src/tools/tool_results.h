#pragma once
// The conventions of the executor's result texts, shared by the tool families: the argument error,
// a failure behind the tool's lead-in, the text-or-failure defaults and the marked cut of long
// command output.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace kestrune::commands::agent::tools {

// "Error: {argument} is required".
std::string argument_required(std::string_view argument);
// "{lead_in}{message}", as in "Error reading file: {error}".
std::string failure_text(std::string_view lead_in, std::string_view message);
// The text, or "Error: {message}" (task board tools).
std::string text_or_error(const std::expected<std::string, std::string>& result);
// The text, or "N/A" (retrieve_batch_results).
std::string text_or_na(const std::expected<std::string, std::string>& result);
// Output longer than `max_bytes`: its first bytes up to a character boundary, then
// "...\n[truncated — {n} total bytes]".
std::string cut_output(std::string_view output, std::size_t max_bytes);

inline constexpr std::string_view kResultsTruncated = "(results truncated)";

}  // namespace kestrune::commands::agent::tools
