#include "commands/deep_research/deep_research_settings.h"

#include <condition_variable>
#include <mutex>

#include "runtime/cell.h"

namespace kestrune::commands::deep_research {
namespace {

struct HeldClock {
  ResearchClock clock = system_research_clock();
};

}  // namespace

DeepResearchSettings deep_research_settings() { return runtime::process_cell<DeepResearchSettings>().get(); }

void set_deep_research_settings(DeepResearchSettings settings) {
  runtime::process_cell<DeepResearchSettings>().set(std::move(settings));
}

std::string openai_api_base() { return deep_research_settings().openai + "/v1"; }

ResearchClock system_research_clock() {
  return {[] {
            const auto since = std::chrono::system_clock::now().time_since_epoch();
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
            return seconds < 0 ? std::int64_t{0} : static_cast<std::int64_t>(seconds);
          },
          [](std::chrono::milliseconds duration, std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any woken;
            std::unique_lock lock(mutex);
            return !woken.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
          }};
}

ResearchClock research_clock() { return runtime::process_cell<HeldClock>().get().clock; }

void set_research_clock(ResearchClock clock) { runtime::process_cell<HeldClock>().set(HeldClock{std::move(clock)}); }

}  // namespace kestrune::commands::deep_research
