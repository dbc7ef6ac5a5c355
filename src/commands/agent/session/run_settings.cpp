#include "commands/agent/session/run_settings.h"

#include <mutex>

#include "providers/run_control.h"

namespace kestrune::commands::agent::session {
namespace {

std::mutex settings_mutex;
RunSettings& current() {
  static RunSettings settings;
  return settings;
}

}  // namespace

RunSettings run_settings() {
  std::lock_guard lock(settings_mutex);
  return current();
}

void set_run_settings(RunSettings settings) {
  std::lock_guard lock(settings_mutex);
  current() = std::move(settings);
}

bool pause_run(std::chrono::milliseconds duration, std::stop_token stop) {
  auto settings = run_settings();
  if (settings.pause) return settings.pause(duration, stop);
  return providers::sleep_unless_stopped(duration, stop);
}

}  // namespace kestrune::commands::agent::session
