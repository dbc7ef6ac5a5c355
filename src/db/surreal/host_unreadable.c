/* Preloaded into the engine host's Node.js: the host holds the database's rows in memory, so it is
 * marked not dumpable as this program is, and a program of the same user (code a model wrote, run
 * by this program) can neither read its /proc/<pid>/mem or environ nor attach to it. */
#include <stdio.h>
#include <sys/prctl.h>

__attribute__((constructor)) static void keep_from_other_programs(void) {
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
    fputs("kestrune engine host: could not keep the host from other programs\n", stderr);
}
