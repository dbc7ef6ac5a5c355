// Runs a program with the machine's real clock when the test suite runs under libfaketime.
//
// libfaketime enters a process through LD_PRELOAD. Node's event loop spins in clock_gettime under
// it (the database host's tests then hang), so node is started through this launcher instead. It
// is linked statically: the dynamic loader, and so the preload, never runs in it. It drops the
// preload from the environment and executes the program it was built for with the arguments it
// was given, so everything below it sees the real clock too.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef REAL_PROGRAM
#error "build with -DREAL_PROGRAM='\"/path/to/program\"'"
#endif

int main(int argc, char** argv) {
  (void)argc;
  unsetenv("LD_PRELOAD");
  argv[0] = (char*)REAL_PROGRAM;
  execv(REAL_PROGRAM, argv);
  fprintf(stderr, "real_clock_launcher: cannot run %s: %s\n", REAL_PROGRAM, strerror(errno));
  return 127;
}
