#include <cstdio>

#include "app/run.h"
#include "process/unreadable_self.h"

int main() {
  // Before a key is read or a child started: the children must not read our keys from /proc.
  if (!kestrune::process::make_unreadable_to_children())
    std::fputs("kestrune: could not keep the process from its children\n", stderr);
  return kestrune::app::run();
}
