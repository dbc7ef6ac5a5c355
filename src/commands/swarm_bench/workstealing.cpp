#include "commands/swarm_bench/workstealing.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kestrune::commands::swarm_bench {

std::uint64_t wall_clock_steal_seed() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 1;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) + 1;
}

std::shared_ptr<WorkStealingQueues> WorkStealingQueues::create(std::vector<std::string> team_ids, SeedSource seed) {
  return std::make_shared<WorkStealingQueues>(std::move(team_ids), std::move(seed));
}

WorkStealingQueues::WorkStealingQueues(std::vector<std::string> team_ids, SeedSource seed)
    : order_(std::move(team_ids)), seed_(std::move(seed)) {
  for (const std::string& id : order_) teams_.try_emplace(id);
}

void WorkStealingQueues::distribute_round_robin(const std::vector<std::string>& task_ids) {
  std::lock_guard lock(mutex_);
  if (order_.empty()) return;
  for (std::size_t i = 0; i < task_ids.size(); ++i) {
    teams_.find(order_[i % order_.size()])->second.queue.push_back(task_ids[i]);
  }
}

void WorkStealingQueues::enqueue_all(const std::vector<std::string>& task_ids) {
  std::lock_guard lock(mutex_);
  for (auto& [id, team] : teams_) team.queue.insert(team.queue.end(), task_ids.begin(), task_ids.end());
}

void WorkStealingQueues::set_stealing_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  stealing_enabled_ = enabled;
}

std::optional<std::string> WorkStealingQueues::pop(std::string_view team_id) {
  std::lock_guard lock(mutex_);
  auto team = teams_.find(team_id);
  if (team == teams_.end() || team->second.queue.empty()) return std::nullopt;
  std::string task = std::move(team->second.queue.front());
  team->second.queue.pop_front();
  team->second.failed_steals = 0;
  return task;
}

std::optional<StolenTask> WorkStealingQueues::steal(std::string_view thief_team_id) {
  std::lock_guard lock(mutex_);
  if (!stealing_enabled_) return std::nullopt;
  std::vector<const std::string*> candidates;
  for (const std::string& id : order_) {
    if (id != thief_team_id) candidates.push_back(&id);
  }
  if (candidates.size() >= 2) {
    std::uint64_t x = seed_();
    for (std::size_t k = candidates.size() - 1; k >= 1; --k) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::swap(candidates[k], candidates[x % (k + 1)]);
    }
  }
  auto thief = teams_.find(thief_team_id);
  for (const std::string* victim_id : candidates) {
    Team& victim = teams_.find(*victim_id)->second;
    if (victim.queue.size() < 2) continue;
    std::string task = std::move(victim.queue.back());
    victim.queue.pop_back();
    if (thief != teams_.end()) thief->second.failed_steals = 0;
    return StolenTask{std::move(task), *victim_id};
  }
  if (thief != teams_.end()) ++thief->second.failed_steals;
  return std::nullopt;
}

void WorkStealingQueues::return_task(std::string_view team_id, std::string task_id) {
  std::lock_guard lock(mutex_);
  if (auto team = teams_.find(team_id); team != teams_.end()) team->second.queue.push_front(std::move(task_id));
}

std::size_t WorkStealingQueues::queue_len(std::string_view team_id) const {
  std::lock_guard lock(mutex_);
  auto team = teams_.find(team_id);
  return team == teams_.end() ? 0 : team->second.queue.size();
}

bool WorkStealingQueues::all_empty() const {
  std::lock_guard lock(mutex_);
  return std::ranges::all_of(teams_, [](const auto& entry) { return entry.second.queue.empty(); });
}

std::uint64_t WorkStealingQueues::backoff_ms(std::string_view team_id) const {
  std::lock_guard lock(mutex_);
  auto team = teams_.find(team_id);
  const std::uint32_t n = team == teams_.end() ? 0 : team->second.failed_steals;
  if (n == 0) return 0;
  if (n >= 7) return 5000;
  return std::min<std::uint64_t>(100ULL << (n - 1), 5000);
}

}  // namespace kestrune::commands::swarm_bench
