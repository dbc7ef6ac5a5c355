/* What the app and the first process of a program's pid namespace (call_init.c) hand each other:
 * plain C, for both sides. bubblewrap runs that process as the namespace's pid 1 (--as-pid-1)
 * named only KESTRUNE_CALL_INIT_NAME, and its command line is all a `ps` or `pgrep -f` in there
 * sees of it (bubblewrap's own is outside the namespace): the program's words come through a
 * descriptor instead.
 *
 * The descriptors bubblewrap is started with, beside 0, 1 and 2: */
#pragma once

#include <stdint.h>

/* The first process's program, which bubblewrap runs as /proc/self/fd/3. */
#define KESTRUNE_CALL_INIT_FD 3
#define KESTRUNE_CALL_INIT_PATH "/proc/self/fd/3"
/* The program it starts: the file (looked up as execvp does), argv[0], then the arguments, each
 * ending in a NUL. */
#define KESTRUNE_CALL_WORDS_FD 4
/* Where it tells, once, how the program ended: one kestrune_call_report. */
#define KESTRUNE_CALL_REPORT_FD 5
/* Its name in the process list. */
#define KESTRUNE_CALL_INIT_NAME "kestrune-call"

enum {
  KESTRUNE_CALL_NOT_STARTED = 1, /* value: the exec's errno */
  KESTRUNE_CALL_ENDED = 2,       /* value: the program's wait status */
};

struct kestrune_call_report {
  int32_t kind;
  int32_t value;
};
