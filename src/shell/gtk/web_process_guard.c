/* Loaded by WebKit into each of the window's web processes (never into this program). The page's
 * process holds what the user types into it, keys among them; marked not dumpable, it cannot be
 * read through /proc/<pid>/mem or environ, nor attached to, by a program of the same user (code a
 * model wrote, run by this program), as this program itself cannot. */
#include <stdio.h>
#include <sys/prctl.h>

/* WebKit looks this name up in every library of the folder it was given, and calls it before the
 * process loads a page. */
__attribute__((visibility("default"))) void webkit_web_extension_initialize(void* extension) {
  (void)extension;
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
    fputs("kestrune: could not keep the web process from other programs\n", stderr);
}
