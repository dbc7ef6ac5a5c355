#pragma once
// The search-path lookup the resolver relies on: a name with more than one component is not
// searched (absolute: itself; relative: joined to the current folder); a plain name is tried in
// each PATH entry in order ("~" as an entry's first component is the home folder). The first
// regular file (links followed) the process may execute wins. An unset PATH finds nothing.

#include <optional>
#include <string>
#include <string_view>

namespace tool_resolver {

std::optional<std::string> find_executable(std::string_view name);

// Exists (links followed) and has any of the three execute bits.
bool exists_with_execute_bit(const std::string& path);
bool path_exists(const std::string& path);

}  // namespace tool_resolver
