#include "commands/mission_control/review.h"

#include <mutex>
#include <optional>

#include "base/logger.h"
#include "commands/mission_control/mc_events.h"
#include "commands/mission_control/mission_models.h"
#include "commands/mission_control/mission_store.h"
#include "commands/mission_control/mission_util.h"
#include "commands/mission_control/worker.h"
#include "shell/app_handle.h"

namespace kestrune::commands::mission_control {
namespace {

auto logger() { return base::logger_for("kestrune_lib::commands::mission_control"); }

constexpr std::uint64_t kReviewTurns = 15;
constexpr std::uint32_t kReviewTokens = 16000;

// The arguments of the reviewer's latest submit_review call.
struct Submitted {
  std::mutex mutex;
  std::optional<nlohmann::json> args;
};

std::string review_tool_summary(std::string_view tool, const nlohmann::json& input) {
  if (tool == "list_directory") return "listing " + text_arg(input, "path", ".");
  if (tool == "read_file") return "reading " + text_arg(input, "path");
  if (tool == "submit_review") return "submitting review";
  return std::string(tool);
}

}  // namespace

std::string review_system_prompt(const Mission& mission) {
  const auto lines = format_tasks_for_review(mission.tasks);
  std::string tasks;
  for (std::size_t i = 0; i < lines.size(); ++i) tasks += (i ? "\n" : "") + lines[i];
  return "You are a senior code reviewer. Today's date is " + today() +
         ". You have been given access to a workspace containing code built by AI workers for a mission.\n\n## "
         "Mission Goal\n" +
         mission.goal + "\n\n## Tasks Executed\n" + tasks +
         "\n\n## Your Job\n1. Use list_directory to explore the workspace structure\n2. Use read_file to examine key "
         "source files\n3. Assess the code on these 6 categories (rate each 1-10):\n   - Code Quality: readability, "
         "naming, structure, best practices\n   - Architecture: organization, separation of concerns, patterns\n   - "
         "Error Handling: robustness, edge cases, graceful failures\n   - Testing: test coverage, test quality (if "
         "applicable)\n   - Documentation: comments, README, inline docs\n   - Completeness: how well the mission "
         "goal was achieved\n4. Call submit_review with your structured assessment\n\nBe fair but thorough. If no "
         "tests exist, rate Testing based on testability of the code.\nFocus on what was actually built — don't "
         "penalize for scope beyond the mission goal.";
}

std::vector<providers::ToolDef> review_tool_definitions() {
  auto object = [](nlohmann::json properties, std::vector<std::string> required) {
    return nlohmann::json{{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
  };
  return {
      {"read_file", "Read a file from the workspace",
       object({{"path", {{"type", "string"}, {"description", "Relative path to the file"}}}}, {"path"})},
      {"list_directory", "List files and directories in the workspace",
       object({{"path", {{"type", "string"}, {"description", "Relative path (use '.' for root)"}}}}, {"path"})},
      {"submit_review", "Submit your final structured review. Call this exactly once when done.",
       object({{"overall_rating", {{"type", "number"}, {"description", "Overall rating 1-10"}}},
               {"categories",
                {{"type", "array"},
                 {"items", object({{"name", {{"type", "string"}}},
                                   {"rating", {{"type", "number"}}},
                                   {"comments", {{"type", "string"}}}},
                                  {"name", "rating", "comments"})}}},
               {"strengths", {{"type", "array"}, {"items", {{"type", "string"}}}}},
               {"improvements", {{"type", "array"}, {"items", {{"type", "string"}}}}},
               {"summary", {{"type", "string"}, {"description", "2-3 sentence summary"}}}},
              {"overall_rating", "categories", "strengths", "improvements", "summary"})},
  };
}

std::expected<ReviewRun, std::string> review_mission_code(const providers::ProviderKeys& keys, const Mission& mission,
                                                          const std::string& model,
                                                          const std::shared_ptr<shell::AppHandle>& app) {
  auto submitted = std::make_shared<Submitted>();
  const std::string mission_id = mission.id;
  providers::AgentLoopRequest request;
  request.prompt = std::string(
      "Please review the workspace code. Start by listing the directory structure, then read key files, and submit "
      "your review.");
  request.model = model;
  request.system_prompt = review_system_prompt(mission);
  request.tools = review_tool_definitions();
  request.tool_runner = [mission_id, submitted](std::string name, nlohmann::json args) {
    if (name == "submit_review") {
      std::lock_guard lock(submitted->mutex);
      submitted->args = args;
    }
    return execute_review_tool(mission_id, name, args);
  };
  providers::AgentCallbacks callbacks;
  callbacks.on_tool_call = [app, mission_id](const providers::ToolCall& call) {
    auto activity = new_activity("review", worktree::AgentActivityType::tool_call);
    activity.tool = call.name;
    activity.summary = review_tool_summary(call.name, call.input);
    emit_mc_event(app, review_activity_event(mission_id, activity));
  };
  callbacks.on_tool_result = [app, mission_id](const std::string&, const std::string& text) {
    auto activity = new_activity("review", worktree::AgentActivityType::tool_result);
    activity.summary = first_chars(text, 120);
    emit_mc_event(app, review_activity_event(mission_id, activity));
  };
  request.callbacks = std::move(callbacks);
  request.max_iterations = kReviewTurns;
  request.max_tokens = kReviewTokens;

  auto outcome = run_model(std::move(request), keys);
  if (!outcome) return std::unexpected("Review agent error: " + outcome.error().display());
  ReviewRun run;
  run.input_tokens = outcome->input_tokens;
  run.output_tokens = outcome->output_tokens;
  std::optional<nlohmann::json> args;
  {
    std::lock_guard lock(submitted->mutex);
    args = submitted->args;
  }
  // The structured call is the verdict; the final text is only read when there was none.
  run.review = args ? extract_review_fields(*args, model, outcome->cost_usd)
                    : parse_review_json(outcome->text, model, outcome->cost_usd);
  return run;
}

void run_mission_review(std::shared_ptr<shell::AppHandle> app, Mission mission, std::string model,
                        providers::ProviderKeys keys) {
  auto reviewed = review_mission_code(keys, mission, model, app);
  if (!reviewed) {
    logger()->error("[mc] Review failed for mission {}: {}", mission.id, reviewed.error());
    return;
  }
  record_model_usage(mission.id, model, "mc-review", reviewed->input_tokens, reviewed->output_tokens);
  (void)save_review(mission.id, reviewed->review);
  emit_mc_event(app, review_completed_event(mission.id, reviewed->review));
}

}  // namespace kestrune::commands::mission_control
