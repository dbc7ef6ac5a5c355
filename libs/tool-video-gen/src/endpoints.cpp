#include <mutex>

#include "tool_video_gen/video_gen.h"

namespace video_gen {
namespace {

std::mutex& guard() {
  static std::mutex mutex;
  return mutex;
}
Endpoints& current() {
  static Endpoints value;
  return value;
}

}  // namespace

Endpoints endpoints() {
  std::lock_guard lock(guard());
  return current();
}

void set_endpoints(Endpoints value) {
  std::lock_guard lock(guard());
  current() = std::move(value);
}

}  // namespace video_gen
