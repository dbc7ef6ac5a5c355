#pragma once

#include "shell/context.h"

namespace kestrune::lib {

// The application context with a one-file page, used until the built page is embedded.
shell::ShellContext placeholder_context();

}  // namespace kestrune::lib
