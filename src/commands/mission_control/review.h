#pragma once
// The review of a mission's workspace by a reviewer model: its prompt and tools, the verdict,
// review.json and the events.

#include <expected>
#include <memory>
#include <string>

#include "commands/mission_control/mission_records.h"
#include "providers/agent_loop.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::mission_control {

struct ReviewRun {
  MissionReview review;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
};

std::string review_system_prompt(const Mission& mission);
std::vector<providers::ToolDef> review_tool_definitions();

// The reviewer's agent run: the verdict from its last submit_review call, else from its final
// text; "Review agent error: …" when the run fails.
std::expected<ReviewRun, std::string> review_mission_code(const providers::ProviderKeys& keys, const Mission& mission,
                                                          const std::string& model,
                                                          const std::shared_ptr<shell::AppHandle>& app);

// The detached job: the verdict stored as review.json and sent as "review_completed", its cost a
// usage row; a failed run only logs.
void run_mission_review(std::shared_ptr<shell::AppHandle> app, Mission mission, std::string model,
                        providers::ProviderKeys keys);

}  // namespace kestrune::commands::mission_control
