#include <cstdio>

#include "app/run.h"
#include "process/secret_env.h"
#include "process/unreadable_self.h"

int main() {
  // Before a key is read or a child started: the children must not read our keys from /proc,
  // ours or that of another child (the web processes inherit our environment as it is).
  if (!kestrune::process::make_unreadable_to_children())
    std::fputs("kestrune: could not keep the process from its children\n", stderr);
  kestrune::process::hide_own_keys_from_children();
  return kestrune::app::run();
}
