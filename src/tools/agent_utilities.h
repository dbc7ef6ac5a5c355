#pragma once
// Small rules every agent road shares: the cap on tool output given back to a model, decoding
// HTML character references in tool-call arguments, and turning a project path into a folder.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace kestrune::commands::agent::utilities {

inline constexpr std::size_t kToolOutputCap = 102'400;

// The text itself up to the cap; else its part up to the last line feed within the cap (or the
// whole window, cut at a character boundary) and the truncation notice.
std::string cap_tool_output(std::string output);

// "&amp;", "&lt;", "&gt;", "&quot;", "&#39;", "&#x27;", "&apos;", each over the whole text in turn.
std::string html_unescape(std::string_view text);

// Model arguments as the run hands them to a tool: decoded only when the text is not JSON as it
// stands and decoding makes it JSON; otherwise unchanged (an entity inside a JSON string value
// is the model's text, not markup).
std::string decode_tool_arguments(std::string_view text);

// The project folder of a sandbox path: trimmed, "~" expanded, relative paths joined to the
// working folder, created with its parents when missing. Errors: "Path cannot be empty",
// "Cannot resolve relative path: {}", "Directory does not exist and could not be created: {}: {}".
std::expected<std::string, std::string> resolve_project_path(std::string_view path);

}  // namespace kestrune::commands::agent::utilities
