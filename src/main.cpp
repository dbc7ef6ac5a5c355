#include <cstdio>

#include "app/run.h"
#include "process/secret_env.h"
#include "process/unreadable_self.h"

// jemalloc (linked into the release build) reads this at its first allocation. Its default of four
// arenas per core leaves each of the runtime's many threads an arena of its own to keep pages in,
// about 2 MiB of the idle window's memory; four in all cost that much less, with the threads'
// own caches in front of them as before. The engine host is given the same setting.
extern "C" {
const char* malloc_conf = "narenas:4";
}

int main() {
  // Before a key is read or a child started: the children must not read our keys from /proc,
  // ours or that of another child (the web processes inherit our environment as it is).
  if (!kestrune::process::make_unreadable_to_children())
    std::fputs("kestrune: could not keep the process from its children\n", stderr);
  kestrune::process::hide_own_keys_from_children();
  return kestrune::app::run();
}
