#pragma once
// The agent runs under way and whom each is for, so that a device's Stop ends only its own
// pairing's runs, removing a device ends them too, and the kill switch every device's; and the
// prompts paired devices sent, which a run claims once to be that device's run.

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
  // A device's Stop: the runs of the device paired as `pairing`, none other (not those of
  // another pairing under the same device id). Returns how many were asked to stop.
  std::size_t stop_pairing(OwnerKind kind, std::string_view pairing);
  // A device the desktop removed (`removed` as it was stored): the runs of every pairing that
  // named its id stop as at a Stop, so do their prompts no run has claimed yet, and a run that
  // still begins for the removed pairing begins stopped. Only the desktop removes; a device's own
  // acts reach its own pairing alone.
  std::size_t end_device(OwnerKind kind, const DevicePairing& removed);
  // The kill switch: every device's run; the desktop's own go on.
  std::size_t stop_devices();
  std::vector<QuestionOwner> running() const;

  // A bridge device's prompt, waiting for the run that carries it out: its id goes to the page.
  std::string offer_prompt(DevicePairing device);
  // The device whose prompt `prompt_id` is, once; nothing for an unknown or claimed id.
  std::optional<DevicePairing> claim_prompt(std::string_view prompt_id);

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
  std::deque<std::pair<std::string, DevicePairing>> prompts_;  // (prompt id, device), oldest first
  // Removed devices' pairings: a pairing's id never comes back, so the list only grows by removals.
  std::vector<std::pair<OwnerKind, std::string>> ended_pairings_;
};

}  // namespace kestrune::state
