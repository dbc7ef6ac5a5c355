#pragma once

#include <expected>
#include <functional>
#include <string>

#include "shell/context.h"

namespace kestrune::app {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Builds the application context on a named thread of its own with an 8 MiB stack and waits
// for it. Fails when the thread cannot be made or the builder ends abnormally.
std::expected<shell::ShellContext, std::string> build_context_on_thread(
    std::function<shell::ShellContext()> builder);

}  // namespace kestrune::app
