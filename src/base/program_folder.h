#pragma once
// The folder of the running program's file, where a program copied or installed with its files
// finds the libraries it loads into the processes it starts.

#include <filesystem>
#include <optional>

namespace kestrune::base {

// The folder of /proc/self/exe; nothing when it cannot be read.
std::optional<std::filesystem::path> running_program_folder();

}  // namespace kestrune::base
