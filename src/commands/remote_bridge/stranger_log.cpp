#include "commands/remote_bridge/stranger_log.h"

#include <chrono>

namespace kestrune::commands::remote_bridge {

base::LogThrottle& stranger_log_throttle() {
  static base::LogThrottle throttle(20, std::chrono::seconds(10));
  return throttle;
}

}  // namespace kestrune::commands::remote_bridge
