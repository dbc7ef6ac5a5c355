#include "platform/tool_log_dir.h"

#include <atomic>
#include <mutex>

namespace kestrune::platform {
namespace {

struct Slot {
  std::once_flag once;
  std::string value;
  std::atomic<bool> filled{false};
};

Slot& slot() {
  static Slot instance;
  return instance;
}

}  // namespace

void set_tool_log_dir(std::string_view data_dir) {
  Slot& s = slot();
  std::call_once(s.once, [&] {
    s.value = std::string(data_dir);
    s.filled.store(true, std::memory_order_release);
  });
}

std::optional<std::string> tool_log_dir() {
  Slot& s = slot();
  if (!s.filled.load(std::memory_order_acquire)) return std::nullopt;
  return s.value;
}

}  // namespace kestrune::platform
