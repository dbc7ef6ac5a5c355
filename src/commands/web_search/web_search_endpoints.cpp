/*
 * Keeps one process-wide set of endpoints behind a mutex and hands out copies, so a copy already
 * taken is untouched by a later set_endpoints.
 */
#include "commands/web_search/web_search_endpoints.h"

#include <mutex>

namespace kestrune::commands::web_search {
namespace {

struct Slot {
  std::mutex mutex;
  Endpoints value;
};
Slot& slot() {
  static Slot held;
  return held;
}

}  // namespace

Endpoints endpoints() {
  std::lock_guard lock(slot().mutex);
  return slot().value;
}

void set_endpoints(Endpoints endpoints) {
  std::lock_guard lock(slot().mutex);
  slot().value = std::move(endpoints);
}

}  // namespace kestrune::commands::web_search
