#pragma once
// The one scheduler of plans whose tasks wait on each other (mission-control missions, service
// missions): which tasks may start in the next wave, and which can never start because a task
// they wait on ended badly. A plan is any list of tasks; the callers say how a task is read.

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace kestrune::runtime {

// The indexes of the tasks that may start now, in the plan's order, at most `slots` of them: each
// is pending and every task it depends on completed. `pending(task)` and `depends_on(task)` read a
// task; `completed(id)` says whether the task with that id completed.
template <class Tasks, class Pending, class DependsOn, class Completed>
std::vector<std::size_t> ready_wave(const Tasks& tasks, Pending pending, DependsOn depends_on, Completed completed,
                                    std::size_t slots = std::numeric_limits<std::size_t>::max()) {
  std::vector<std::size_t> ready;
  std::size_t index = 0;
  for (const auto& task : tasks) {
    if (ready.size() >= slots) break;
    bool met = pending(task);
    for (const auto& dependency : depends_on(task)) {
      if (!met) break;
      met = completed(dependency);
    }
    if (met) ready.push_back(index);
    ++index;
  }
  return ready;
}

// The indexes of the pending tasks that wait on a task that ended badly (`ended_badly(id)`: failed
// or skipped), in the plan's order. Skipping them may block others in turn: call again until none.
template <class Tasks, class Pending, class DependsOn, class EndedBadly>
std::vector<std::size_t> blocked_wave(const Tasks& tasks, Pending pending, DependsOn depends_on,
                                      EndedBadly ended_badly) {
  std::vector<std::size_t> blocked;
  std::size_t index = 0;
  for (const auto& task : tasks) {
    if (pending(task)) {
      for (const auto& dependency : depends_on(task)) {
        if (!ended_badly(dependency)) continue;
        blocked.push_back(index);
        break;
      }
    }
    ++index;
  }
  return blocked;
}

}  // namespace kestrune::runtime
