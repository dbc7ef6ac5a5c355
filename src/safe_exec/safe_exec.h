#pragma once
// Runs one program for a model inside a sandbox folder, after checks that refuse anything
// else: the program must be one of a fixed list, the arguments may hold no shell operators, and
// every path among them (options' values and a bare ".." included) must resolve, symbolic links
// followed, inside the sandbox. The child gets a cleared environment with a short list of
// variables, the null device as input, its own process group, and is killed at the time-out; its
// group is ended with it.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::safe_exec {

// The output (stdout, then "[stderr]" and stderr), or the refusal or failure text.
std::expected<std::string, std::string> safe_exec(std::string_view command, const std::vector<std::string>& args,
                                                  const std::string& sandbox, std::chrono::seconds timeout);

// Not empty, no leading "-", and either a leading "~" or a "/" somewhere.
bool looks_like_path(std::string_view argument);
// The resolved path inside the sandbox, or "Path '{}' resolves outside sandbox ({})".
std::expected<std::string, std::string> expand_home_path(std::string_view argument, const std::string& sandbox);
// The variables of the fixed list that are set (and valid UTF-8), in list order, then PWD.
std::vector<std::pair<std::string, std::string>> sandbox_child_env(const std::string& working_dir);

const std::vector<std::string>& allowed_programs();

}  // namespace kestrune::safe_exec
