#pragma once
// What the in-process benchmarks measure each round: the process's CPU time, and the median of
// the rounds.

#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace kestrune::bench {

// User and system time this process has used, in milliseconds.
inline double cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3) +
         (static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
}

inline double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace kestrune::bench
