#pragma once
/* What this process tells its guardian (process/group_guard.cpp to process/guardian.c): one
 * message a datagram on a SOCK_SEQPACKET line, its first byte the kind and the rest its text. The
 * guardian never writes back; the end of the line is the end of this process. Plain C: the
 * guardian is a C program of its own. */

/* "+<serial>", with the child's process handle (a pidfd) as the one descriptor of the message: the
 * child and the group it leads get the hang-up and SIGTERM, and SIGKILL after the grace. The serial
 * is this process's name for the entry, which releases it. */
#define GUARDIAN_HOLD_HANG_UP '+'
/* "k<serial>" with the handle: the child and its group get only the SIGKILL after the grace. */
#define GUARDIAN_HOLD_KILL_LEFTOVER 'k'
/* "-<serial>": the child was reaped. */
#define GUARDIAN_RELEASE '-'
/* "c<folder>": a call's cgroup, killed whole (cgroup.kill) and removed. */
#define GUARDIAN_CGROUP 'c'
/* "u<folder>": the call removed its cgroup itself. */
#define GUARDIAN_CGROUP_RELEASE 'u'

/* The longest message: a kind and a folder's path. */
#define GUARDIAN_MESSAGE_MAX 4097
