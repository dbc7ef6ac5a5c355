/* Preloaded into the engine host's Node.js: the host holds the database's rows in memory, so it is
 * marked not dumpable as this program is, and a program of the same user (code a model wrote, run
 * by this program) can neither read its /proc/<pid>/mem or environ nor attach to it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

/* The app checks that the file it found is this library (process/guard_probe.h): loaded with
 * KESTRUNE_GUARD_MARK_FD set, it writes its mark there once the process is not dumpable. */
static void write_mark(const char* mark) {
  const char* named = getenv("KESTRUNE_GUARD_MARK_FD");
  if (!named) return;
  const int fd = atoi(named);
  unsetenv("KESTRUNE_GUARD_MARK_FD");
  if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 && write(fd, mark, strlen(mark)) < 0)
    fputs("kestrune engine host: could not write the guard's mark\n", stderr);
  close(fd);
}

__attribute__((constructor)) static void keep_from_other_programs(void) {
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
    fputs("kestrune engine host: could not keep the host from other programs\n", stderr);
  write_mark("kestrune_host_unreadable");
}
