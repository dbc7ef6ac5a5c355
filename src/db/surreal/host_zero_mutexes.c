/* Preloaded into the engine host (never into this program). Each RocksDB store the engine opens
 * sets up a table of about a million mutexes for its transactions' commit checks, some 40 MiB,
 * and the engine has no setting for its size. The table comes fresh from the system, already
 * zero, and a zero mutex is what initialising one with default attributes writes (glibc), so
 * that write is skipped when it would change nothing: the table's pages stay unbacked until a
 * commit first locks a mutex on them. Any other initialisation goes to the C library's own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stddef.h>
#include <string.h>

typedef int (*mutex_init_fn)(pthread_mutex_t*, const pthread_mutexattr_t*);

static mutex_init_fn libc_mutex_init;

__attribute__((constructor)) static void find_libc_mutex_init(void) {
  libc_mutex_init = (mutex_init_fn)dlsym(RTLD_NEXT, "pthread_mutex_init");
}

// A word at a time: the tables have a million entries.
static int all_zero(const void* memory, size_t size) {
  const unsigned char* bytes = memory;
  unsigned long long any = 0;
  size_t at = 0;
  for (; at + sizeof any <= size; at += sizeof any) {
    unsigned long long word;
    memcpy(&word, bytes + at, sizeof word);
    any |= word;
  }
  for (; at < size; ++at) any |= bytes[at];
  return any == 0;
}

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes) {
  static const pthread_mutex_t initialised = PTHREAD_MUTEX_INITIALIZER;
  // The fast path relies on the default mutex being all zero, as it is with glibc.
  if (attributes == NULL && all_zero(&initialised, sizeof initialised) && all_zero(mutex, sizeof *mutex)) return 0;
  if (!libc_mutex_init) find_libc_mutex_init();
  return libc_mutex_init(mutex, attributes);
}
