#pragma once
// The environment variables that hold this program's credentials. Every child that runs text a
// model, a hook or an agent wrote gets them removed, so that `printenv` cannot hand a key back.

#include <span>
#include <string_view>

#include "process/child_process.h"

namespace kestrune::process {

std::span<const std::string_view> secret_variables();

// Appends the removal of every secret variable to `options.env`, ahead of nothing the caller adds
// later; returns `options` for chaining.
RunOptions& without_secrets(RunOptions& options);

}  // namespace kestrune::process
