/* The guardian of the app's children (process/group_guard.h): a program of its own, carried in the
 * app and started from it (process/guardian_program.h) with its end of the app's line
 * (process/guardian_line.h) as standard input. It holds each child by the process handle the app
 * opened while the child was unreaped, so that it can name no other process, and forgets a child
 * the moment its handle tells of its end. Once the line ends (the app is gone, however it ended):
 * each child held for the hang-up gets SIGHUP and SIGTERM, each call's cgroup is killed whole,
 * and after five seconds, or as soon as nothing held is left, SIGKILL goes to what is still there.
 *
 * It acts on nothing but the handles and folders it was given, ignores SIGHUP and SIGINT (a closed
 * terminal or a Ctrl-C meant for the app's group must not end it first), and writes to no one. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "process/guardian_line.h"

#ifndef PIDFD_SIGNAL_PROCESS_GROUP
#define PIDFD_SIGNAL_PROCESS_GROUP (1U << 2)
#endif

enum {
  kGraceMs = 5000,
  /* How often a group or a cgroup is looked at during the grace: no event tells that one emptied. */
  kLookMs = 100,
  kLineTag = 0, /* the line's mark in the event set; serials start at 1 */
};

/* A child handed over. */
struct held {
  uint64_t serial;
  int handle;
  /* Its id as /proc gives it, 0 where it cannot tell: the id of the group it leads. */
  pid_t pid;
  char ending; /* GUARDIAN_HOLD_HANG_UP or GUARDIAN_HOLD_KILL_LEFTOVER */
  int ended;
};

static struct held* held;
static size_t held_count, held_room;
static char** cgroups;
static size_t cgroup_count, cgroup_room;
static int events = -1;
/* Whether the kernel signals a process group through its leader's handle (Linux 6.9). */
static int group_handles;
/* Whether /proc gives the ids of this process's pid namespace. */
static int proc_ours;

static int send_signal(int handle, int sig, unsigned flags) {
  return syscall(SYS_pidfd_send_signal, handle, sig, NULL, flags) == 0 ? 0 : -errno;
}

static int has_ended(int handle) {
  struct pollfd end = {handle, POLLIN, 0};
  return poll(&end, 1, 0) == 1;
}

/* A process group has no handle of its own, and once it is empty its id may lead another group: a
 * group is signalled only while it is provably the one the app's child leads.
 * - Where the kernel signals a group through a handle, the leader's handle names the group itself,
 *   not its id: the members hold on to it after the leader has ended and been reaped, and once the
 *   group is empty nothing answers to it, even when its id leads another group by then. So what is
 *   left of a group after its leader ended is still ended, and nothing else.
 * - Elsewhere (Linux before 6.9), a group is signalled by its id only while the leader's handle
 *   says it has not ended: until the leader is reaped its id is its own, and only the process with
 *   an id can make a group of it. Between that look and the kill, the leader would have to end, be
 *   reaped, the rest of its group end and its id be taken for a new group. What is left of a group
 *   after its leader ended is not signalled there: it cannot be told from a stranger's. */
static int signal_group(const struct held* child, int sig) {
  if (group_handles) return send_signal(child->handle, sig, PIDFD_SIGNAL_PROCESS_GROUP) == 0;
  if (child->pid > 0 && !has_ended(child->handle)) return kill(-child->pid, sig) == 0;
  return 0;
}

static void signal_child(const struct held* child, int sig) {
  signal_group(child, sig);
  /* Also the child itself, for one that left its group or leads none. */
  send_signal(child->handle, sig, 0);
}

/* Whether anything of the child is left: itself, or a member of its group. */
static int is_left(struct held* child) {
  if (!child->ended && has_ended(child->handle)) child->ended = 1;
  return !child->ended || (group_handles && signal_group(child, 0));
}

static void forget(size_t at) {
  if (!held[at].ended) epoll_ctl(events, EPOLL_CTL_DEL, held[at].handle, NULL);
  close(held[at].handle);
  held[at] = held[--held_count];
}

static struct held* find(uint64_t serial, size_t* at) {
  for (size_t i = 0; i < held_count; ++i) {
    if (held[i].serial == serial) {
      if (at) *at = i;
      return &held[i];
    }
  }
  return NULL;
}

/* A child whose handle tells of its end. It is forgotten at once unless its group is left, which
 * its handle alone still reaches (see signal_group); then it is forgotten at its release, or once
 * its group is empty. */
static void child_ended(uint64_t serial) {
  size_t at;
  struct held* child = find(serial, &at);
  if (!child || child->ended) return;
  child->ended = 1;
  epoll_ctl(events, EPOLL_CTL_DEL, child->handle, NULL);
  if (!is_left(child)) forget(at);
}

/* The id /proc gives the handle's process; 0 when it gives none or gives another namespace's. */
static pid_t handle_pid(int handle) {
  if (!proc_ours) return 0;
  char path[64], text[1024];
  snprintf(path, sizeof path, "/proc/self/fdinfo/%d", handle);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  for (const char* line = text; line; line = strchr(line, '\n')) {
    if (*line == '\n') ++line;
    if (strncmp(line, "Pid:", 4) == 0) {
      const long pid = strtol(line + 4, NULL, 10);
      return pid > 0 && pid <= INT_MAX ? (pid_t)pid : 0;
    }
  }
  return 0;
}

static int parse_serial(const char* text, uint64_t* serial) {
  if (*text < '0' || *text > '9') return 0;
  char* end = NULL;
  errno = 0;
  const unsigned long long value = strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || value == 0) return 0;
  *serial = value;
  return 1;
}

/* Takes `handle` into the list, or closes it: only a process handle is held. */
static void hold(const char* serial_text, char ending, int handle) {
  uint64_t serial;
  const int answer = send_signal(handle, 0, 0);
  if (!parse_serial(serial_text, &serial) || answer == -EBADF || answer == -EINVAL || find(serial, NULL)) {
    close(handle);
    return;
  }
  if (held_count == held_room) {
    const size_t room = held_room ? held_room * 2 : 16;
    struct held* more = realloc(held, room * sizeof *more);
    if (!more) {
      close(handle);
      return;
    }
    held = more;
    held_room = room;
  }
  held[held_count++] = (struct held){serial, handle, handle_pid(handle), ending, 0};
  /* A handle whose process has ended already is readable at once, and its end noted then. Should
   * it not be watched, the child is still looked at in the grace. */
  struct epoll_event watch = {.events = EPOLLIN, .data.u64 = serial};
  (void)epoll_ctl(events, EPOLL_CTL_ADD, handle, &watch);
}

static void release(const char* serial_text) {
  uint64_t serial;
  size_t at;
  if (parse_serial(serial_text, &serial) && find(serial, &at)) forget(at);
}

static ssize_t find_cgroup(const char* path) {
  for (size_t i = 0; i < cgroup_count; ++i)
    if (strcmp(cgroups[i], path) == 0) return (ssize_t)i;
  return -1;
}

static void drop_cgroup(size_t at) {
  free(cgroups[at]);
  cgroups[at] = cgroups[--cgroup_count];
}

static void add_cgroup(const char* path) {
  if (path[0] != '/' || find_cgroup(path) >= 0) return;
  if (cgroup_count == cgroup_room) {
    const size_t room = cgroup_room ? cgroup_room * 2 : 8;
    char** more = realloc(cgroups, room * sizeof *more);
    if (!more) return;
    cgroups = more;
    cgroup_room = room;
  }
  char* copy = strdup(path);
  if (copy) cgroups[cgroup_count++] = copy;
}

static void kill_cgroup(const char* path) {
  char file[PATH_MAX];
  if ((size_t)snprintf(file, sizeof file, "%s/cgroup.kill", path) >= sizeof file) return;
  const int fd = open(file, O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  /* Should the kill fail, the grace still waits for the cgroup to empty. */
  (void)!write(fd, "1", 1);
  close(fd);
}

/* Reads one message from the line and acts on it: 0 once the line has ended. */
static int take(int line) {
  char text[GUARDIAN_MESSAGE_MAX + 1];
  union {
    struct cmsghdr align;
    char bytes[CMSG_SPACE(4 * sizeof(int))];
  } control;
  struct iovec part = {text, GUARDIAN_MESSAGE_MAX};
  struct msghdr message = {.msg_iov = &part, .msg_iovlen = 1, .msg_control = control.bytes,
                           .msg_controllen = sizeof control.bytes};
  ssize_t got;
  do got = recvmsg(line, &message, MSG_CMSG_CLOEXEC);
  while (got < 0 && errno == EINTR);
  if (got <= 0) return 0;
  int handles[4];
  size_t handle_count = 0;
  for (struct cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count && handle_count < 4; ++i)
      memcpy(&handles[handle_count++], CMSG_DATA(header) + i * sizeof(int), sizeof(int));
  }
  text[got] = '\0';
  const int whole = !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) && memchr(text, '\0', (size_t)got) == NULL;
  const char kind = text[0];
  if (whole && handle_count == 1 && (kind == GUARDIAN_HOLD_HANG_UP || kind == GUARDIAN_HOLD_KILL_LEFTOVER)) {
    hold(text + 1, kind, handles[0]);
    return 1;
  }
  for (size_t i = 0; i < handle_count; ++i) close(handles[i]);
  if (!whole || handle_count != 0) return 1;
  if (kind == GUARDIAN_RELEASE) {
    release(text + 1);
  } else if (kind == GUARDIAN_CGROUP) {
    add_cgroup(text + 1);
  } else if (kind == GUARDIAN_CGROUP_RELEASE) {
    const ssize_t at = find_cgroup(text + 1);
    if (at >= 0) drop_cgroup((size_t)at);
  }
  return 1;
}

static long long now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* Waits up to `ms` for a child's end, and takes note of each that ended. */
static void note_ends(int ms) {
  struct epoll_event ready[16];
  const int count = epoll_wait(events, ready, 16, ms);
  for (int i = 0; i < count; ++i)
    if (ready[i].data.u64 != kLineTag) child_ended(ready[i].data.u64);
}

/* Whether anything held is left; forgets what is not. */
static int anything_left(void) {
  int left = 0;
  for (size_t i = held_count; i-- > 0;) {
    if (is_left(&held[i])) {
      left = 1;
    } else {
      forget(i);
    }
  }
  for (size_t i = cgroup_count; i-- > 0;) {
    struct stat folder;
    if (rmdir(cgroups[i]) != 0 && stat(cgroups[i], &folder) == 0 && S_ISDIR(folder.st_mode)) {
      left = 1;
    } else {
      drop_cgroup(i);
    }
  }
  return left;
}

static void end_everything(void) {
  if (held_count == 0 && cgroup_count == 0) return;
  /* The hang-up a closed terminal gives first, then SIGTERM; a shell passes the hang-up on to its
   * jobs in the grace. Before the cgroups are killed: where a group is signalled by its id, it is
   * only while its leader runs, and a leader that ends by itself once the app is gone (one that
   * reads the app's pipe) would often end first, leaving the rest of its group running. */
  for (size_t i = 0; i < held_count; ++i) {
    if (held[i].ending != GUARDIAN_HOLD_HANG_UP || !is_left(&held[i])) continue;
    signal_child(&held[i], SIGHUP);
    signal_child(&held[i], SIGTERM);
  }
  for (size_t i = 0; i < cgroup_count; ++i) kill_cgroup(cgroups[i]);
  const long long deadline = now_ms() + kGraceMs;
  while (anything_left()) {
    const long long left = deadline - now_ms();
    if (left <= 0) {
      for (size_t i = 0; i < held_count; ++i) signal_child(&held[i], SIGKILL);
      return;
    }
    note_ends(left < kLookMs ? (int)left : kLookMs);
  }
}

int main(void) {
  signal(SIGHUP, SIG_IGN);
  signal(SIGINT, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  prctl(PR_SET_NAME, "kestrune-guard", 0, 0, 0);
  /* Descriptor 3 is the guardian's own program, which it was started from. */
  close(3);
  /* One descriptor per child held. */
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  char self[32];
  const ssize_t named = readlink("/proc/self", self, sizeof self - 1);
  if (named > 0) {
    self[named] = '\0';
    proc_ours = strtol(self, NULL, 10) == getpid();
  }
  const int own = (int)syscall(SYS_pidfd_open, getpid(), 0);
  if (own >= 0) {
    /* A kernel that does not know the flag refuses it; one that does answers for this process's
     * group (or that it leads none). */
    group_handles = send_signal(own, 0, PIDFD_SIGNAL_PROCESS_GROUP) != -EINVAL;
    close(own);
  }
  events = epoll_create1(EPOLL_CLOEXEC);
  if (events < 0) return 1;
  const int line = STDIN_FILENO;
  struct epoll_event watch = {.events = EPOLLIN, .data.u64 = kLineTag};
  /* Not a line (started by hand): nothing was handed over, so nothing is done. */
  if (epoll_ctl(events, EPOLL_CTL_ADD, line, &watch) != 0) return 0;
  for (;;) {
    struct epoll_event ready[16];
    const int count = epoll_wait(events, ready, 16, -1);
    /* Not the app's end: the app starts another guardian, which it hands everything held. */
    if (count < 0 && errno != EINTR) return 1;
    int line_ended = 0;
    for (int i = 0; i < count; ++i) {
      if (ready[i].data.u64 == kLineTag) {
        line_ended = !take(line);
      } else {
        child_ended(ready[i].data.u64);
      }
    }
    if (line_ended) break;
  }
  epoll_ctl(events, EPOLL_CTL_DEL, line, NULL);
  close(line);
  end_everything();
  return 0;
}
