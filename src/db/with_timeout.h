#pragma once
// Runs a step on the worker pool and waits for it at most `limit`. A step that overruns is
// abandoned: it holds its own copies of what it uses, and the caller closes the clients it
// was using so that it ends soon after.

#include <chrono>
#include <future>
#include <optional>
#include <type_traits>

#include "runtime/task_pool.h"

namespace kestrune::db {

template <class F>
auto with_timeout(std::chrono::milliseconds limit, F step) -> std::optional<std::invoke_result_t<F>> {
  auto outcome = runtime::spawn_with_result(std::move(step));
  if (outcome.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return outcome.get();
}

}  // namespace kestrune::db
