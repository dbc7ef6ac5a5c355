#include "shell/page_restart_policy.h"

namespace kestrune::shell {

PageRestartPolicy::Action PageRestartPolicy::on_terminated(Clock::time_point now) {
  if (last_reload_ && now - *last_reload_ < kQuietPeriod) return Action::show_message;
  last_reload_ = now;
  return Action::reload;
}

}  // namespace kestrune::shell
