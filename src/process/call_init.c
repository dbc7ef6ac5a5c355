/* The first process of a program's pid namespace, which bubblewrap starts as the namespace's pid 1
 * (--as-pid-1) in place of its own reaper (call_init_protocol.h says what it is handed).
 *
 * bubblewrap's own first process carries bubblewrap's whole command line, the program's words and
 * the sandbox's folders among them, so a `pgrep -f` for any of those words in there found it; and
 * it tells how the program ended as a shell does, 128 + the signal, so a program's own `exit 137`
 * read as a kill and a program it could not start as the program's own failure. This one is named only
 * KESTRUNE_CALL_INIT_NAME, reads the program's words from a descriptor, starts the program as its
 * child (pid 2, as bubblewrap's reaper does), reaps whatever the namespace leaves it, and writes the
 * program's exact wait status, or the errno of an exec that failed, where the app reads it. When
 * the program ends it ends too, and the kernel ends the rest of the namespace with it.
 *
 * Built static and without the sanitizers: it runs from a file of its own inside any sandbox, with no
 * library of the system's to load. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "process/call_init_protocol.h"

static void report(int32_t kind, int32_t value) {
  const struct kestrune_call_report told = {kind, value};
  ssize_t written;
  do {
    written = write(KESTRUNE_CALL_REPORT_FD, &told, sizeof told);
  } while (written < 0 && errno == EINTR);
}

/* The whole of the words descriptor; NULL (errno set) when it cannot be read. */
static char* read_words(size_t* size) {
  size_t held = 0, room = 4096;
  char* words = malloc(room);
  if (!words) return NULL;
  for (;;) {
    if (held == room) {
      char* larger = realloc(words, room *= 2);
      if (!larger) {
        free(words);
        return NULL;
      }
      words = larger;
    }
    const ssize_t got = read(KESTRUNE_CALL_WORDS_FD, words + held, room - held);
    if (got > 0) {
      held += (size_t)got;
    } else if (got == 0) {
      *size = held;
      return words;
    } else if (errno != EINTR) {
      free(words);
      return NULL;
    }
  }
}

/* The words cut at their NULs: the file, then argv (argv[0] first), NULL-terminated. */
static char** split_words(char* words, size_t size, int* count) {
  int found = 0;
  for (size_t i = 0; i < size; ++i) found += words[i] == '\0';
  char** list = malloc(((size_t)found + 1) * sizeof *list);
  if (!list) return NULL;
  int n = 0;
  for (size_t start = 0; n < found; start += strlen(words + start) + 1) list[n++] = words + start;
  list[n] = NULL;
  *count = n;
  return list;
}

/* In the program's process before the exec: every signal at its default and none blocked, as the
 * app starts every child of its own. */
static void default_signals(void) {
  struct sigaction fallback;
  memset(&fallback, 0, sizeof fallback);
  fallback.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &fallback, NULL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, NULL);
}

int main(void) {
  prctl(PR_SET_NAME, KESTRUNE_CALL_INIT_NAME, 0, 0, 0);
  /* The program's processes run as the same user in here: a dumpable first process would let any
   * of them open /proc/1/fd/ (the report among them) or /proc/1/mem, or trace it, and write how
   * the program ended. Not dumpable, only a process with CAP_SYS_PTRACE over it can; the program
   * itself is dumpable again once it has executed. */
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
    report(KESTRUNE_CALL_NOT_STARTED, errno);
    return 127;
  }
  /* Nothing but the report stays open here, and the program gets none of it. */
  fcntl(KESTRUNE_CALL_REPORT_FD, F_SETFD, FD_CLOEXEC);
  close(KESTRUNE_CALL_INIT_FD);
  size_t size = 0;
  char* words = read_words(&size);
  const int read_error = errno;
  close(KESTRUNE_CALL_WORDS_FD);
  close_range(KESTRUNE_CALL_REPORT_FD + 1, ~0U, 0);
  int count = 0;
  char** list = words ? split_words(words, size, &count) : NULL;
  if (!list || count < 2) {
    report(KESTRUNE_CALL_NOT_STARTED, words ? EINVAL : read_error);
    return 127;
  }
  /* Inherited as ignored, the program's end would be reaped by the kernel, its status lost. */
  signal(SIGCHLD, SIG_DFL);

  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) {
    report(KESTRUNE_CALL_NOT_STARTED, errno);
    return 127;
  }
  const pid_t program = fork();
  if (program < 0) {
    report(KESTRUNE_CALL_NOT_STARTED, errno);
    return 127;
  }
  if (program == 0) {
    default_signals();
    execvp(list[0], list + 1);
    const int error = errno;
    ssize_t told;
    do {
      told = write(started[1], &error, sizeof error);
    } while (told < 0 && errno == EINTR);
    _exit(127);
  }
  close(started[1]);
  /* The exec closes the pipe without a word; a failed one says why. */
  int exec_error = 0;
  ssize_t got;
  do {
    got = read(started[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  if (got != (ssize_t)sizeof exec_error) exec_error = 0;
  close(started[0]);

  /* As the namespace's pid 1 this process is given every orphan of it: each is reaped on the way. */
  int status = 0;
  for (;;) {
    const pid_t ended = wait(&status);
    if (ended == program) break;
    /* Not with SIGCHLD at its default; the app then has bubblewrap's status alone. */
    if (ended < 0 && errno != EINTR) return 1;
  }
  if (exec_error != 0) {
    report(KESTRUNE_CALL_NOT_STARTED, exec_error);
    return 127;
  }
  report(KESTRUNE_CALL_ENDED, status);
  /* bubblewrap passes this on as its own exit status, in a shell's form. */
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
