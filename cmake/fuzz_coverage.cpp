// Coverage feedback for libFuzzer from g++: g++ instruments with -fsanitize-coverage=trace-pc,
// which the libFuzzer runtime no longer reads, so each instrumented edge bumps one of these
// counters, registered with libFuzzer as a module of 8-bit counters. This file itself is built
// without instrumentation.

#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);

namespace {
std::uint8_t counters[1 << 16];

__attribute__((constructor)) void register_counters() {
  __sanitizer_cov_8bit_counters_init(counters, counters + sizeof counters);
}
}  // namespace

extern "C" void __sanitizer_cov_trace_pc() {
  auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  ++counters[(pc ^ (pc >> 15)) & (sizeof counters - 1)];
}

// g++ also traces floating-point comparisons, which libFuzzer has no use for.
extern "C" __attribute__((weak)) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((weak)) void __sanitizer_cov_trace_cmpd(double, double) {}
