#pragma once
// The per-team task queues of one benchmark run: a team's workers take from the front of their
// own queue, and an idle worker may steal from the back of another team's queue (never a
// victim's last task). Shared by the driver and every worker; one mutex, held for one operation
// only and never across a wait.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::commands::swarm_bench {

// The steal shuffle's xorshift seed: nanoseconds since the epoch plus one, 1 before the epoch.
std::uint64_t wall_clock_steal_seed();

struct StolenTask {
  std::string task_id;
  std::string victim_team_id;
};

class WorkStealingQueues {
 public:
  using SeedSource = std::function<std::uint64_t()>;

  // One queue and one failed-steal counter per distinct team id; a repeated id keeps its two
  // places in the round-robin order.
  static std::shared_ptr<WorkStealingQueues> create(std::vector<std::string> team_ids,
                                                    SeedSource seed = wall_clock_steal_seed);

  // Task i goes to the back of the queue of team entry i mod (number of entries).
  void distribute_round_robin(const std::vector<std::string>& task_ids);
  // Every task, in order, to the back of every team's queue.
  void enqueue_all(const std::vector<std::string>& task_ids);
  void set_stealing_enabled(bool enabled);

  // The front of the team's queue; a success resets the team's failed-steal counter.
  std::optional<std::string> pop(std::string_view team_id);
  // The back task of the first victim (in shuffled order) holding at least two tasks.
  std::optional<StolenTask> steal(std::string_view thief_team_id);
  // Puts the task at the front of the team's queue, so it is taken next.
  void return_task(std::string_view team_id, std::string task_id);
  std::size_t queue_len(std::string_view team_id) const;
  bool all_empty() const;
  // 0 with no failed steals, else min(100 × 2^(n−1), 5000).
  std::uint64_t backoff_ms(std::string_view team_id) const;

  explicit WorkStealingQueues(std::vector<std::string> team_ids, SeedSource seed);

 private:
  struct Team {
    std::deque<std::string> queue;
    std::uint32_t failed_steals = 0;
  };

  mutable std::mutex mutex_;
  const std::vector<std::string> order_;
  std::map<std::string, Team, std::less<>> teams_;
  bool stealing_enabled_ = true;
  SeedSource seed_;
};

}  // namespace kestrune::commands::swarm_bench
