#include "state/agent_runs.h"

#include <algorithm>
#include <random>

namespace kestrune::state {
namespace {

// Prompt ids are not guessable from one another: a page that passes one on names that prompt.
std::string random_tag() {
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  constexpr char digits[] = "0123456789abcdef";
  std::string tag;
  for (int i = 0; i < 16; ++i) tag += digits[engine() % 16];
  return tag;
}

}  // namespace

AgentRuns::Run::Run(Run&& other) noexcept
    : runs_(std::move(other.runs_)), owner_(std::move(other.owner_)), stop_(std::move(other.stop_)) {
  other.runs_.reset();
}

AgentRuns::Run& AgentRuns::Run::operator=(Run&& other) noexcept {
  if (this != &other) {
    if (auto runs = runs_.lock()) runs->end(owner_.run_id);
    runs_ = std::move(other.runs_);
    other.runs_.reset();
    owner_ = std::move(other.owner_);
    stop_ = std::move(other.stop_);
  }
  return *this;
}

AgentRuns::Run::~Run() {
  if (auto runs = runs_.lock()) runs->end(owner_.run_id);
}

std::shared_ptr<AgentRuns> AgentRuns::create() {
  std::shared_ptr<AgentRuns> runs(new AgentRuns());
  runs->self_ = runs;
  return runs;
}

AgentRuns::Run AgentRuns::begin(QuestionOwner owner) {
  Run run;
  std::lock_guard lock(mutex_);
  owner.run_id = "run-" + std::to_string(++next_run_);
  // A run of a removed device's pairing (its prompt claimed just before the removal) never runs.
  if (std::ranges::any_of(ended_pairings_, [&](const auto& ended) {
        return owned_by_pairing(owner, ended.first, ended.second);
      }))
    run.stop_.request_stop();
  run.runs_ = self_;
  run.owner_ = owner;
  runs_.push_back({std::move(owner), run.stop_});
  return run;
}

void AgentRuns::end(const std::string& run_id) {
  std::lock_guard lock(mutex_);
  std::erase_if(runs_, [&](const Entry& entry) { return entry.owner.run_id == run_id; });
}

std::size_t AgentRuns::stop_pairing(OwnerKind kind, std::string_view pairing) {
  return stop_where([&](const QuestionOwner& owner) { return owned_by_pairing(owner, kind, pairing); });
}

std::size_t AgentRuns::end_device(OwnerKind kind, const DevicePairing& removed) {
  if (kind == OwnerKind::desktop) return 0;
  {
    std::lock_guard lock(mutex_);
    if (kind == OwnerKind::bridge)
      std::erase_if(prompts_, [&](const auto& entry) {
        return entry.second.device_id == removed.device_id || entry.second.pairing == removed.pairing;
      });
    if (!removed.pairing.empty()) ended_pairings_.emplace_back(kind, removed.pairing);
  }
  return stop_where([&](const QuestionOwner& owner) {
    return owner.kind == kind &&
           (owner.device_id == removed.device_id || owned_by_pairing(owner, kind, removed.pairing));
  });
}

std::size_t AgentRuns::stop_devices() {
  return stop_where([](const QuestionOwner& owner) { return owner.kind != OwnerKind::desktop; });
}

std::size_t AgentRuns::stop_where(const std::function<bool(const QuestionOwner&)>& covered) {
  std::vector<std::stop_source> stopping;
  {
    std::lock_guard lock(mutex_);
    for (const auto& entry : runs_)
      if (covered(entry.owner)) stopping.push_back(entry.stop);
  }
  // Outside the lock: a stop runs the run's own callbacks (its question withdrawn, its child
  // program ended) on this thread.
  for (auto& stop : stopping) stop.request_stop();
  return stopping.size();
}

std::vector<QuestionOwner> AgentRuns::running() const {
  std::lock_guard lock(mutex_);
  std::vector<QuestionOwner> owners;
  for (const auto& entry : runs_) owners.push_back(entry.owner);
  return owners;
}

std::string AgentRuns::offer_prompt(DevicePairing device) {
  std::lock_guard lock(mutex_);
  std::string id = "prompt-" + std::to_string(++next_prompt_) + "-" + random_tag();
  prompts_.emplace_back(id, std::move(device));
  if (prompts_.size() > kPromptRoom) prompts_.pop_front();
  return id;
}

std::optional<DevicePairing> AgentRuns::claim_prompt(std::string_view prompt_id) {
  std::lock_guard lock(mutex_);
  auto it = std::ranges::find_if(prompts_, [&](const auto& entry) { return entry.first == prompt_id; });
  if (it == prompts_.end()) return std::nullopt;
  DevicePairing device = std::move(it->second);
  prompts_.erase(it);
  return device;
}

}  // namespace kestrune::state
