#pragma once
// Saves the plan an agent session produced as a new Markdown file in the project's "plans" folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::commands::agent::tools {

// Writes "plans/plan-{session}-{seconds}.md" under `sandbox` (created with its parents) through a
// temporary file and a rename, and answers the file's path. A session id that is not one plain
// name (empty, ".", "..", or holding "/" or NUL), or a plans folder that resolves outside
// `sandbox`, is refused.
std::expected<std::string, std::string> save_agent_plan(const std::filesystem::path& sandbox,
                                                        std::string_view session_id, std::string_view content,
                                                        std::int64_t unix_seconds);

// Whole seconds since 1970 by the wall clock; 0 before it.
std::int64_t wall_clock_seconds();

}  // namespace kestrune::commands::agent::tools
