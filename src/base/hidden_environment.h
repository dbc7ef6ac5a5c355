#pragma once
// Variables taken out of this process's environment at start and kept where only this process
// reads them: the programs it starts inherit the environment as it is when they start (the
// window's web processes, the database host), and a child of the same user can read theirs.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::base {

// Moves each of `names` that is set out of the environment into the store. Call before any thread
// starts (the environment is changed).
void hide_environment_variables(std::span<const std::string_view> names);

// The value a hidden variable had; nothing for a name that was not hidden.
std::optional<std::string> hidden_environment_value(std::string_view name);

// Every hidden variable with its value, by name.
std::vector<std::pair<std::string, std::string>> hidden_environment();

}  // namespace kestrune::base
