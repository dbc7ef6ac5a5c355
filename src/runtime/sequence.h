#pragma once
// Work that must happen in order: the items posted to one sequence run on the worker pool one at
// a time, each after every item posted before it has finished. No thread is held while the
// sequence has nothing to do, and its items count as spawned work for wait_idle.

#include <chrono>
#include <memory>
#include <string>

#include "runtime/task_pool.h"

namespace kestrune::runtime {

struct SequenceState;

class Sequence {
 public:
  Sequence();
  // Items already posted still run.
  ~Sequence();
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;

  // Queues `item` behind everything posted before it. An exception escaping it is logged with
  // `what` and the next item runs.
  void post(Task item, std::string what = "sequence item");

  // Waits until every item posted before the call has run; items posted meanwhile are not waited
  // for. From inside one of this sequence's own items it would wait for itself, so it throws
  // std::logic_error there instead.
  void wait();
  // The same, giving up after `timeout`; false when items were still waiting or running.
  bool wait_for(std::chrono::milliseconds timeout);

 private:
  std::shared_ptr<SequenceState> state_;
};

}  // namespace kestrune::runtime
