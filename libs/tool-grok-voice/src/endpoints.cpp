#include <mutex>

#include "tool_grok_voice/grok_voice.h"

namespace grok_voice {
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

}  // namespace grok_voice
