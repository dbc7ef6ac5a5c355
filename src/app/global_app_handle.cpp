#include "app/global_app_handle.h"

#include <mutex>

namespace kestrune::app {
namespace {
std::once_flag once;
std::shared_ptr<shell::AppHandle> handle;
}  // namespace

void set_global_app_handle(std::shared_ptr<shell::AppHandle> app) {
  std::call_once(once, [&] { handle = std::move(app); });
}

std::shared_ptr<shell::AppHandle> global_app_handle() {
  // Written once before any command runs; read-only afterwards.
  return handle;
}

}  // namespace kestrune::app
