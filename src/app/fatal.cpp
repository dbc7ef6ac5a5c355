#include "app/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace kestrune::app {

void fatal_stop(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

}  // namespace kestrune::app
