#include "commands/worktree/runner.h"

#include "base/clock.h"
#include "base/uuid.h"
#include "base/logger.h"
#include "commands/usage/usage_store.h"
#include "commands/worktree/agent_tools.h"
#include "commands/worktree/arena_store.h"
#include "commands/worktree/worktree_events.h"
#include "commands/worktree/worktree_git.h"
#include "pricing/model_cost.h"
#include "providers/dispatch.h"
#include "providers/wire_text.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::worktree {
namespace {

auto logger() { return base::logger_for("kestrune_lib::commands::worktree::runner"); }

constexpr std::uint32_t kMaxTokens = 64000;

std::string text_arg(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return {};
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void log_in_background(std::string arena_id, std::string agent_id, AgentActivity activity) {
  runtime::spawn(
      [arena_id = std::move(arena_id), agent_id = std::move(agent_id), activity = std::move(activity)] {
        (void)store::append_activity(arena_id, agent_id, activity);
      },
      "arena log append");
}

AgentActivity new_activity(const std::string& agent_id, AgentActivityType type) {
  AgentActivity activity;
  activity.id = base::uuid_v4_text();
  activity.agent_id = agent_id;
  activity.timestamp = base::now_millis();
  activity.type = type;
  return activity;
}

providers::AgentCallbacks callbacks_for(const AgentRunInput& input) {
  const auto app = input.app;
  const std::string arena_id = input.arena.id;
  const std::string agent_id = input.agent.id;
  providers::AgentCallbacks callbacks;
  callbacks.on_tool_call = [app, arena_id, agent_id](const providers::ToolCall& call) {
    auto activity = new_activity(agent_id, AgentActivityType::tool_call);
    activity.tool = call.name;
    activity.summary = tool_call_summary(call.name, call.input);
    try {
      activity.details = call.input.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const nlohmann::json::exception&) {
    }
    emit_worktree_event(app, agent_activity_event(arena_id, agent_id, activity));
    log_in_background(arena_id, agent_id, std::move(activity));
  };
  callbacks.on_tool_result = [app, arena_id, agent_id](const std::string&, const std::string& text) {
    auto activity = new_activity(agent_id, AgentActivityType::tool_result);
    activity.summary = first_chars(text, 120);
    activity.details = text;
    emit_worktree_event(app, agent_activity_event(arena_id, agent_id, activity));
    log_in_background(arena_id, agent_id, std::move(activity));
  };
  callbacks.on_text = [app, arena_id, agent_id](const std::string& text) {
    emit_worktree_event(app, agent_text_event(arena_id, agent_id, text));
  };
  return callbacks;
}

void record_pass_usage(const AgentRunInput& input, const providers::AgentLoopResult& pass) {
  usage::UsageRecord record;
  record.ts = now_iso8601();
  record.session_id = input.arena.id;
  record.model = input.agent.model;
  record.source = "arena";
  record.input_tokens = pass.input_tokens;
  record.output_tokens = pass.output_tokens;
  usage::record_usage_event("", record.with_cost(pricing::compute_model_cost(input.agent.model)));
}

}  // namespace

std::string first_pass_system_prompt(const ArenaAgent& agent, std::string_view source_branch) {
  std::string prompt =
      "You are an autonomous software developer working in a git worktree of an existing project.\nYou MUST complete "
      "the task fully without stopping early or asking for help.\n\n## Project Location\nWorking directory: ";
  prompt += agent.worktree_path;
  prompt += "\nSource branch: ";
  prompt += source_branch;
  prompt += "\n\n## Your Task\n";
  prompt += agent.prompt;
  prompt +=
      "\n\n## Critical Rules\n- DO NOT stop working until the task is FULLY COMPLETE\n- DO NOT summarize what you "
      "\"would\" do — actually DO IT\n- DO NOT ask for permission or confirmation — just execute\n- DO NOT claim the "
      "task is done without running tests\n- If tests fail, fix the failures immediately and re-run tests\n\n## "
      "Workflow\n1. FIRST: Run list_directory(\".\") to understand the project structure\n2. Read relevant source and "
      "test files\n3. Implement changes\n4. Run the test suite to verify correctness (cargo test, go test, npm test, "
      "etc.)\n5. If tests fail, fix and re-run\n6. Only stop when ALL tests pass\n7. Write a coordination note "
      "summarizing what you built";
  return prompt;
}

std::string fix_pass_system_prompt(const ArenaAgent& agent) {
  std::string prompt =
      "You are an autonomous software developer fixing test failures in a git worktree.\n\nWorking directory: ";
  prompt += agent.worktree_path;
  prompt += "\n\n## Original Task\n";
  prompt += agent.prompt;
  prompt +=
      "\n\n## Rules\n- DO NOT stop working until ALL tests pass\n- Fix the code, then run the test suite to verify\n- "
      "DO NOT summarize what you \"would\" do — actually DO IT\n- If you need to understand the project, use "
      "search_code and read_file";
  return prompt;
}

std::string tool_call_summary(std::string_view tool, const nlohmann::json& args) {
  if (tool == "read_file") return "reading " + text_arg(args, "path");
  if (tool == "edit_file") return "editing " + text_arg(args, "path");
  if (tool == "write_file") return "writing " + text_arg(args, "path");
  if (tool == "write_note") return "writing coordination note";
  if (tool == "search_code") return "searching: " + text_arg(args, "pattern");
  if (tool == "list_directory") return "listing " + text_arg(args, "path");
  if (tool == "execute_command") {
    return "running: " + std::string(providers::utf8_prefix(text_arg(args, "command"), 60));
  }
  return std::string(tool);
}

std::expected<AgentRunOutcome, std::string> run_agent(const AgentRunInput& input) {
  const auto& agent = input.agent;
  const auto& config = input.config;
  std::uint64_t fix_passes = 0;
  AgentRunOutcome outcome;
  std::string user_message = agent.prompt;
  while (true) {
    ArenaToolContext context;
    context.worktree = agent.worktree_path;
    context.arena_id = input.arena.id;
    context.agent_id = agent.id;
    context.state = std::make_shared<ToolPassState>();
    context.step_validation = config.enable_step_validation && fix_passes == 0;
    context.limits = input.limits;

    providers::AgentLoopRequest request;
    request.prompt = user_message;
    request.model = agent.model;
    request.system_prompt =
        fix_passes == 0 ? first_pass_system_prompt(agent, input.arena.source_branch) : fix_pass_system_prompt(agent);
    request.tools = arena_tool_specs();
    request.tool_runner = [context](std::string name, nlohmann::json args) -> std::expected<std::string, std::string> {
      return execute_arena_tool(context, name, args);
    };
    request.max_iterations = config.max_iterations;
    request.max_tokens = kMaxTokens;
    request.callbacks = callbacks_for(input);
    request.control.stop = input.limits.stop;

    auto pass = input.loop ? input.loop(std::move(request), input.keys.loop)
                           : providers::run_agent(std::move(request), input.keys.loop);
    if (!pass) return std::unexpected(pass.error().display());
    outcome.cost += pass->cost_usd;
    outcome.iterations += pass->iterations;
    outcome.output = pass->text;
    record_pass_usage(input, *pass);
    const std::string message = fix_passes == 0
                                    ? "Arena agent " + agent.label + ": initial pass"
                                    : "Arena agent " + agent.label + ": verification fix #" + std::to_string(fix_passes);
    (void)commit_agent_work(agent.worktree_path, message);
    if (!config.enable_verification) return outcome;
    outcome.verifications.push_back(
        verify_worktree(agent.worktree_path, input.app, input.arena.id, agent.id, fix_passes + 1, input.limits));
    const auto& verified = outcome.verifications.back();
    if (!verified.framework || verified.passed || verified.not_run) return outcome;
    if (input.limits.stop.stop_requested()) return outcome;
    ++fix_passes;
    if (fix_passes > config.max_forced_continuations) {
      logger()->warn("[worktree] Agent {} exceeded max verification retries ({})", agent.label,
                     config.max_forced_continuations.value);
      return outcome;
    }
    user_message = build_fix_message(verified, fix_passes);
  }
}

}  // namespace kestrune::commands::worktree
