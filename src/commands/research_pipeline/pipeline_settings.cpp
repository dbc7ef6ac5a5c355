#include "commands/research_pipeline/pipeline_settings.h"

#include <condition_variable>
#include <mutex>

namespace kestrune::commands::research_pipeline {
namespace {

std::mutex settings_mutex;
PipelineEndpoints& installed_endpoints() {
  static PipelineEndpoints endpoints;
  return endpoints;
}
PipelineSettings& installed_settings() {
  static PipelineSettings settings;
  return settings;
}

}  // namespace

PipelineEndpoints pipeline_endpoints() {
  std::lock_guard lock(settings_mutex);
  return installed_endpoints();
}

void set_pipeline_endpoints(PipelineEndpoints endpoints) {
  std::lock_guard lock(settings_mutex);
  installed_endpoints() = std::move(endpoints);
}

PipelineSettings pipeline_settings() {
  std::lock_guard lock(settings_mutex);
  return installed_settings();
}

void set_pipeline_settings(PipelineSettings settings) {
  std::lock_guard lock(settings_mutex);
  installed_settings() = std::move(settings);
}

bool pause_pipeline(std::chrono::milliseconds duration, std::stop_token stop) {
  if (auto pause = pipeline_settings().pause) return pause(duration, stop);
  if (duration.count() <= 0) return !stop.stop_requested();
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  woken.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace kestrune::commands::research_pipeline
