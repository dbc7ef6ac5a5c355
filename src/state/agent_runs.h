#pragma once
// The agent runs under way and whom each is for, so that a device's Stop ends only its own runs
// and the kill switch every device's; and the prompts paired devices sent, which a run claims
// once to be that device's run.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "state/question_owner.h"

namespace kestrune::state {

class AgentRuns {
 public:
  // One run's place in the registry for as long as the run lasts.
  class Run {
   public:
    Run() = default;
    Run(Run&&) noexcept;
    Run& operator=(Run&&) noexcept;
    ~Run();
    const QuestionOwner& owner() const { return owner_; }
    std::stop_token token() const { return stop_.get_token(); }
    void request_stop() { stop_.request_stop(); }

   private:
    friend class AgentRuns;
    std::weak_ptr<AgentRuns> runs_;
    QuestionOwner owner_;
    std::stop_source stop_;
  };

  static std::shared_ptr<AgentRuns> create();

  // Registers a run for `owner`; its run id is given here.
  Run begin(QuestionOwner owner);
  // A device's Stop: the runs of that device, none other. Returns how many were asked to stop.
  std::size_t stop_device(OwnerKind kind, std::string_view device_id);
  // The kill switch: every device's run; the desktop's own go on.
  std::size_t stop_devices();
  std::vector<QuestionOwner> running() const;

  // A bridge device's prompt, waiting for the run that carries it out: its id goes to the page.
  std::string offer_prompt(std::string device_id);
  // The device whose prompt `prompt_id` is, once; nothing for an unknown or claimed id.
  std::optional<std::string> claim_prompt(std::string_view prompt_id);

  static constexpr std::size_t kPromptRoom = 64;

 private:
  AgentRuns() = default;
  struct Entry {
    QuestionOwner owner;
    std::stop_source stop;
  };
  void end(const std::string& run_id);
  std::size_t stop_where(const std::function<bool(const QuestionOwner&)>& covered);

  std::weak_ptr<AgentRuns> self_;
  mutable std::mutex mutex_;
  std::uint64_t next_run_ = 0;
  std::vector<Entry> runs_;
  std::uint64_t next_prompt_ = 0;
  std::deque<std::pair<std::string, std::string>> prompts_;  // (prompt id, device id), oldest first
};

}  // namespace kestrune::state
