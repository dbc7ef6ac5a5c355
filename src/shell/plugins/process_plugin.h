#pragma once
// "process": exit {code?} ends the application with that status (0 by default); restart
// starts it afresh. Both answer before the application goes.

#include <memory>

#include "shell/plugin.h"

namespace kestrune::shell::plugins {

std::shared_ptr<Plugin> make_process_plugin();

}  // namespace kestrune::shell::plugins
