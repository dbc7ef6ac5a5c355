#pragma once
// Work over a list of files cut into blocks of neighbours, spread over the worker pool. Each
// block writes only its own results, so the caller merges them in block order: the answer is the
// one a single loop would give.

#include <cstddef>
#include <functional>

namespace kestrune::commands::scanner {

constexpr std::size_t block_count(std::size_t items, std::size_t block_size) {
  return (items + block_size - 1) / block_size;
}

// Calls `work(block, begin, end)` for every block of [0, items), on the calling thread and a few
// worker-pool tasks, and returns once all are done. An exception thrown by `work` stops the
// blocks not yet begun and is rethrown here after the others have finished.
void for_each_block(std::size_t items, std::size_t block_size,
                    const std::function<void(std::size_t block, std::size_t begin, std::size_t end)>& work);

}  // namespace kestrune::commands::scanner
