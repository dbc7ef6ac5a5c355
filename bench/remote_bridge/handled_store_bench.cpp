// The store of handled relay frames (commands/remote/handled_ids.h) at a year's size: 2,000,000
// entries, one frame every 15 seconds. Figures: building it (one transaction), opening it (what a
// connect costs), a lookup of a frame seen before, and a record of a new one (on disk before it
// returns), each the median and p90 of many single calls.
//
//   KESTRUNE_JOBS=3 scripts/build release handled_store_bench
//   build/release/bench/remote_bridge/handled_store_bench [entries] [calls]
//
// The reference is the journal this store replaced: the whole file read into memory on the first
// frame after every connect, 40 to 113 s at this size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/remote/handled_ids.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrune::commands::remote::HandledIds;
using kestrune::commands::remote::HandledKind;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-28s median %9.3f ms   p90 %9.3f ms   (%zu calls)\n", what, times[times.size() / 2],
              times[times.size() * 9 / 10], times.size());
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t entries = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2'000'000;
  const std::size_t calls = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 200;
  char pattern[] = "/tmp/handled-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const std::filesystem::path folder(pattern);
  const auto file = folder / "handled" / "frames.sqlite";
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string pairing = "0123456789abcdef0123456789abcdef";
  const auto seal = [](std::size_t i) { return "seal-" + std::to_string(i); };
  {
    auto ids = HandledIds::open(file);
    std::vector<HandledIds::Entry> year;
    year.reserve(entries);
    // A year of one frame every 15 s, oldest first.
    for (std::size_t i = 0; i < entries; ++i)
      year.push_back({pairing, HandledKind::frame, seal(i), now - static_cast<std::int64_t>((entries - i) * 15)});
    const auto start = Clock::now();
    if (auto kept = ids->record_all(year); !kept) {
      std::fprintf(stderr, "record_all: %s\n", kept.error().c_str());
      return 1;
    }
    std::printf("%-28s %9.1f s for %zu entries, %.0f MB on disk\n", "building the store", ms_since(start) / 1000,
                entries, static_cast<double>(std::filesystem::file_size(file)) / 1e6);
  }
  std::vector<double> opens, lookups, records;
  for (std::size_t i = 0; i < 20; ++i) {
    const auto start = Clock::now();
    auto ids = HandledIds::open(file);
    opens.push_back(ms_since(start));
  }
  auto ids = HandledIds::open(file);
  for (std::size_t i = 0; i < calls; ++i) {
    const auto start = Clock::now();
    auto seen = ids->first_time(pairing, HandledKind::frame, seal((i * 7919) % entries));
    lookups.push_back(ms_since(start));
    if (!seen || *seen) return std::fprintf(stderr, "a stored frame counted as new\n"), 1;
  }
  for (std::size_t i = 0; i < calls; ++i) {
    const auto start = Clock::now();
    auto seen = ids->first_time(pairing, HandledKind::frame, "new-" + std::to_string(i));
    records.push_back(ms_since(start));
    if (!seen || !*seen) return std::fprintf(stderr, "a new frame counted as seen\n"), 1;
  }
  report("open (on connect)", opens);
  report("lookup of a seen frame", lookups);
  report("record of a new frame", records);
  ids.reset();
  std::filesystem::remove_all(folder);
}
