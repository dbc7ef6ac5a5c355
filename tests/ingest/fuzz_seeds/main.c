†#define N 10
#define LOG(fmt, ...) do { printf(fmt, __VA_ARGS__); } while (0)
#define CAT(a, b) a##b
#define MAX2(a, b) ((a) > (b) ? (a) : (b))

int proto(void);

static const char *name(int i) { return names[i]; }

int main(void) { return 0; }

int branchy(int a, int b) { if (a && b) { return 1; } return 0; }

void risky(char *d) { goto out; out: strcpy(d, "x"); }

__attribute__((noreturn, cold)) void die(void) { exit(1); }

__attribute__((format(printf, 1, 2))) void logf(const char *f, ...) { void *p = (void *)f; }

__declspec(dllexport) int exported(void) { return 0; }

int **twice(void) { return 0; }

int old(a) int a; { return a; }

#if A
int f(void) { one(); }
#else
int f(void) { two(); }
#endif

void calls(void) { (*fp)(x); table[i](x); obj->ops->close(h); fp(x); }

struct S { unsigned a : 3; struct { int q; } inner; int (*cb)(void); };

typedef struct P { int x; } P;
typedef struct { int x; } Point;
enum E { A, B };
typedef int E;
typedef int S;
union U { int a; float b; };
typedef void (*handler)(int);
