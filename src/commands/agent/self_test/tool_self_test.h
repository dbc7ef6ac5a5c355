#pragma once
// Checks that the agent's basic tools work on one project folder before a run: list, read,
// write and remove, code search, a shell command and a Python snippet.

#include <expected>
#include <string>
#include <vector>

#include "tools/catalogue_support.h"

namespace kestrune::commands::agent::self_test {

inline constexpr const char* kTemporaryFile = ".kestrune-tool-test-tmp";

// Six results in a fixed order; only an unresolvable folder fails ("Invalid path: {}").
std::expected<std::vector<support::ToolTestResult>, std::string> test_agent_tools(const std::string& sandbox_path);

}  // namespace kestrune::commands::agent::self_test
