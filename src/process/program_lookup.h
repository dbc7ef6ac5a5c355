#pragma once
// Finds the file a program name stands for, the way execvp does, but with the PATH and working
// folder that the child will have rather than this process's.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::process {

// A name holding "/" is used as given. Otherwise each PATH entry is tried in order (an empty
// entry means the working folder) and the first executable regular file wins. `path` absent
// means PATH is unset and the default "/bin:/usr/bin" applies. Relative candidates are checked
// against `working_dir` when one is given, as the child will see them. The error is an errno
// value: ENOENT when nothing matches, EACCES when a match exists but may not be executed.
std::expected<std::string, int> find_program(std::string_view program, const std::optional<std::string>& path,
                                             const std::optional<std::string>& working_dir);

}  // namespace kestrune::process
