#pragma once
// The process-wide application handle, for code that has no managed state at hand (usage
// recording emits its events through it). Set once by the set-up step; later sets are dropped.

#include <memory>

#include "shell/app_handle.h"

namespace kestrune::app {

void set_global_app_handle(std::shared_ptr<shell::AppHandle> app);
// Null until the set-up step has run.
std::shared_ptr<shell::AppHandle> global_app_handle();

}  // namespace kestrune::app
