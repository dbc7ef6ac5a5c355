#pragma once
// Where the pipeline's requests go and how long it waits: public defaults, replaced at start-up
// from the environment and by tests that aim at loopback fakes and drive the clock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

namespace kestrune::commands::research_pipeline {

struct PipelineEndpoints {
  std::string anthropic = "https://api.anthropic.com";
  std::string xai = "https://api.x.ai";
  std::string brave = "https://api.search.brave.com";  // Brave's origin; the client adds /res/v1
};
PipelineEndpoints pipeline_endpoints();
void set_pipeline_endpoints(PipelineEndpoints endpoints);

// Waits `duration` unless `stop` is requested first; false when stopped.
using PipelinePause = std::function<bool(std::chrono::milliseconds duration, std::stop_token stop)>;

struct PipelineSettings {
  PipelinePause pause;  // empty: a real, stoppable sleep
  std::chrono::milliseconds worker_stagger = std::chrono::seconds(2);
  std::uint64_t planning_turns = 1;
  std::uint64_t search_turns = 25;
  std::uint64_t synthesis_turns = 1;
  std::uint64_t writing_turns = 20;
  std::uint64_t editor_turns = 15;
  // A research or editor command is killed after this long.
  std::chrono::milliseconds command_timeout = std::chrono::seconds(60);
};
PipelineSettings pipeline_settings();
void set_pipeline_settings(PipelineSettings settings);

bool pause_pipeline(std::chrono::milliseconds duration, std::stop_token stop);

}  // namespace kestrune::commands::research_pipeline
