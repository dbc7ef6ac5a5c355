#include "app/run.h"

// jemalloc (linked into the release build) reads this at its first allocation. Its default of four
// arenas per core leaves each of the runtime's many threads an arena of its own to keep pages in,
// about 2 MiB of the idle window's memory; four in all cost that much less, with the threads'
// own caches in front of them as before. The engine host is given the same setting.
extern "C" const char* malloc_conf = "narenas:4";

int main() { return kestrune::app::run(); }
