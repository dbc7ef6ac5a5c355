#include "commands/scanner/file_blocks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <thread>
#include <vector>

#include "runtime/task_pool.h"

namespace kestrune::commands::scanner {
namespace {

// Reading and matching stop gaining well before a large machine's core count, and the machine
// is shared with whatever else the user runs.
constexpr std::size_t kMaxThreads = 8;

std::size_t thread_budget() {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min(cores, kMaxThreads);
}

}  // namespace

void for_each_block(std::size_t items, std::size_t block_size,
                    const std::function<void(std::size_t block, std::size_t begin, std::size_t end)>& work) {
  const std::size_t blocks = block_count(items, block_size);
  if (blocks == 0) return;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto drain = [&] {
    try {
      for (;;) {
        if (failed.load(std::memory_order_relaxed)) return;
        const std::size_t block = next.fetch_add(1, std::memory_order_relaxed);
        if (block >= blocks) return;
        work(block, block * block_size, std::min(items, (block + 1) * block_size));
      }
    } catch (...) {
      failed = true;
      throw;
    }
  };

  std::vector<std::future<void>> helpers;
  const std::size_t extra = std::min(blocks, thread_budget()) - 1;
  helpers.reserve(extra);
  for (std::size_t i = 0; i < extra; ++i) helpers.push_back(runtime::spawn_with_result(drain));
  std::exception_ptr error;
  try {
    drain();
  } catch (...) {
    error = std::current_exception();
  }
  for (auto& helper : helpers) {
    try {
      helper.get();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace kestrune::commands::scanner
