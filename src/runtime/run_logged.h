#pragma once
// Runs one task the way the pools do: an exception escaping it is logged with `what` and
// swallowed, never ending the process.

#include <string_view>

#include "runtime/task_pool.h"

namespace kestrune::runtime {

void run_logged(Task& task, std::string_view what) noexcept;

}  // namespace kestrune::runtime
