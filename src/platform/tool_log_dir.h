#pragma once
// The folder of the tool-use log: one process-wide slot, filled once by the set-up step.

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::platform {

// Stores `data_dir` if the slot is still empty; later calls change nothing. Of several
// concurrent first calls exactly one value is kept.
void set_tool_log_dir(std::string_view data_dir);

// The stored folder; absent until set_tool_log_dir has been called (the log then drops entries).
std::optional<std::string> tool_log_dir();

}  // namespace kestrune::platform
