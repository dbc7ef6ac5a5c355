#pragma once
// Where deep research tasks are sent and how their runs pace themselves: the providers' origins
// (no trailing slash; callers add "/v1/responses" or "/v1beta/interactions"), the poll intervals
// and counts, the stream's stall and limit, and every request's time-out. Start-up takes the
// origins from the environment; tests aim them at loopback fakes and shorten the times.
//
// The clock gives the task times and does the runs' waits; a test drives its own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

namespace kestrune::commands::deep_research {

struct DeepResearchSettings {
  std::string openai = "https://api.openai.com";
  std::string gemini = "https://generativelanguage.googleapis.com";
  std::chrono::milliseconds openai_poll_interval{30'000};
  std::uint32_t openai_max_polls = 120;
  std::chrono::milliseconds gemini_early_interval{10'000};
  std::uint32_t gemini_early_polls = 6;
  std::chrono::milliseconds gemini_late_interval{30'000};
  std::uint32_t gemini_max_polls = 120;
  // No byte of the stream for this long hands the task over to polling.
  std::chrono::milliseconds gemini_stall{120'000};
  std::chrono::milliseconds gemini_stream_limit{3'600'000};
  // The managed agent's stream: no byte for this long ends it as failed.
  std::chrono::milliseconds managed_idle{300'000};
  // Every other request: the start, a poll, a final fetch, a cancel.
  std::chrono::milliseconds request_timeout{60'000};
};

DeepResearchSettings deep_research_settings();
void set_deep_research_settings(DeepResearchSettings settings);
// OpenAI's API under the settings' origin, with its "/v1".
std::string openai_api_base();

struct ResearchClock {
  std::function<std::int64_t()> unix_seconds;
  // Waits `duration`; false when `stop` was requested before it passed.
  std::function<bool(std::chrono::milliseconds, std::stop_token)> wait;
};

// The wall clock and real waits that end early on a stop request.
ResearchClock system_research_clock();
ResearchClock research_clock();
void set_research_clock(ResearchClock clock);

}  // namespace kestrune::commands::deep_research
