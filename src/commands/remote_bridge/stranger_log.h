#pragma once
// Log lines about connections that have not logged in. A stranger chooses how many connections
// it opens, so it must not choose how many lines the log takes: these lines share one rate limit
// across every session and server of the process, as the relay's lines about received frames do.

#include <cstddef>
#include <utility>

#include "base/log_throttle.h"
#include "base/logger.h"

namespace kestrune::commands::remote_bridge {

base::LogThrottle& stranger_log_throttle();

template <class... Args>
void log_stranger(spdlog::level::level_enum level, spdlog::format_string_t<Args...> format, Args&&... args) {
  std::size_t held_back = 0;
  if (!stranger_log_throttle().allow(held_back)) return;
  auto log = base::logger_for("kestrune_lib::commands::remote_bridge");
  if (held_back > 0) log->warn("Bridge: {} more lines about connections that did not log in were not written", held_back);
  log->log(level, format, std::forward<Args>(args)...);
}

}  // namespace kestrune::commands::remote_bridge
