#pragma once
// What the window does when its web process ends: the first time it reloads the page; a second
// end within a minute of the last reload shows a message instead, so a page that crashes as it
// loads does not spin the web process forever.

#include <chrono>
#include <optional>

namespace kestrune::shell {

class PageRestartPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Action { reload, show_message };

  static constexpr std::chrono::seconds kQuietPeriod{60};

  Action on_terminated(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_reload_;
};

}  // namespace kestrune::shell
