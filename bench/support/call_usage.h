#pragma once
// What a round trip benchmark measures over its calls, beside their wall time: the CPU time of
// this process (every thread), of the calling thread and of the child answering the calls, and the
// context switches of this process and of the calling thread. Taken before and after the calls,
// so the start and the handshake are left out.

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace kestrune::bench {

struct CallUsage {
  std::chrono::steady_clock::time_point at;
  double cpu_us = 0;          // this process
  double thread_cpu_us = 0;   // the calling thread
  double child_cpu_us = 0;    // the child answering the calls
  long switches = 0;          // this process, voluntary and not
  long thread_switches = 0;   // the calling thread

  static double micros(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  }

  // The time on a CPU of every thread of another process (the first field of each thread's
  // /proc/PID/task/TID/schedstat, in nanoseconds), in microseconds: finer than the clock ticks of
  // /proc/PID/stat. Threads that ended before the reading are not counted.
  static double process_cpu_us(pid_t pid) {
    std::error_code error;
    double total_ns = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      std::ifstream in(task.path() / "schedstat");
      double ns = 0;
      if (in >> ns) total_ns += ns;
    }
    return total_ns / 1e3;
  }

  static CallUsage now(pid_t child) {
    CallUsage usage;
    rusage self{}, thread{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_THREAD, &thread);
    usage.at = std::chrono::steady_clock::now();
    usage.cpu_us = micros(self);
    usage.thread_cpu_us = micros(thread);
    usage.child_cpu_us = process_cpu_us(child);
    usage.switches = self.ru_nvcsw + self.ru_nivcsw;
    usage.thread_switches = thread.ru_nvcsw + thread.ru_nivcsw;
    return usage;
  }
};

// One line on standard error, the form run_mcp_benchmark.sh reads:
//   WHO: N calls, W us per call, C us CPU per call (thread T), S switches per call (thread H), server V us CPU per call
inline void report_calls(const char* who, int count, const CallUsage& before, const CallUsage& after) {
  const double n = count;
  const double wall_us = std::chrono::duration<double, std::micro>(after.at - before.at).count();
  std::fprintf(stderr,
               "%s: %d calls, %.1f us per call, %.1f us CPU per call (thread %.1f), %.2f switches per call "
               "(thread %.2f), server %.1f us CPU per call\n",
               who, count, wall_us / n, (after.cpu_us - before.cpu_us) / n,
               (after.thread_cpu_us - before.thread_cpu_us) / n, static_cast<double>(after.switches - before.switches) / n,
               static_cast<double>(after.thread_switches - before.thread_switches) / n,
               (after.child_cpu_us - before.child_cpu_us) / n);
}

}  // namespace kestrune::bench
