/* Loaded by WebKit into each of the window's web processes (never into this program). The page's
 * process holds what the user types into it, keys among them; marked not dumpable, it cannot be
 * read through /proc/<pid>/mem or environ, nor attached to, by a program of the same user (code a
 * model wrote, run by this program), as this program itself cannot. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

/* WebKit looks this name up in every library of the folder it was given, and calls it before the
 * process loads a page. */
__attribute__((visibility("default"))) void webkit_web_extension_initialize(void* extension) {
  (void)extension;
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
    fputs("kestrune: could not keep the web process from other programs\n", stderr);
}

/* The app checks that the file it found is this library (process/guard_probe.h): preloaded with
 * KESTRUNE_GUARD_MARK_FD set, it does what WebKit has it do and writes its mark there once the
 * process is not dumpable. A web process never has the variable. */
__attribute__((constructor)) static void write_mark_when_checked(void) {
  const char* named = getenv("KESTRUNE_GUARD_MARK_FD");
  if (!named) return;
  const int fd = atoi(named);
  unsetenv("KESTRUNE_GUARD_MARK_FD");
  webkit_web_extension_initialize(NULL);
  static const char mark[] = "kestrune_web_process_guard";
  if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 && write(fd, mark, strlen(mark)) < 0)
    fputs("kestrune: could not write the web process guard's mark\n", stderr);
  close(fd);
}
