#pragma once
// The waits of an agent run: retry pauses, the user's approval and the managed stream's silence.
// Tests put in a wait that records each pause and a short approval limit.

#include <chrono>
#include <functional>
#include <stop_token>

namespace kestrune::commands::agent::session {

// Waits `duration` unless the run is stopped first; false when stopped.
using PauseFn = std::function<bool(std::chrono::milliseconds duration, std::stop_token stop)>;

struct RunSettings {
  PauseFn pause;  // empty: a real sleep
  std::chrono::milliseconds approval_timeout = std::chrono::seconds(300);
  // The managed stream ends with an error after this long without an event.
  std::chrono::milliseconds managed_idle_timeout = std::chrono::seconds(120);
  std::chrono::milliseconds xai_request_timeout = std::chrono::seconds(300);
};

RunSettings run_settings();
void set_run_settings(RunSettings settings);

// The pause through the settings in force.
bool pause_run(std::chrono::milliseconds duration, std::stop_token stop);

}  // namespace kestrune::commands::agent::session
