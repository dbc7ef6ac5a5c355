#include "commands/agent/session/provider_road.h"

#include <mutex>

#include "base/logger.h"
#include "commands/activity_log/activity_writer.h"
#include "commands/agent/session/agent_list_helpers.h"
#include "commands/agent/session/pseudo_batch.h"
#include "commands/agent/session/run_settings.h"
#include "commands/agent/session/tool_gate.h"
#include "commands/agent/session/tool_groups.h"
#include "commands/agent/session/tool_outcome.h"
#include "commands/agent/session/xai_road.h"
#include "commands/hooks/hook_runner.h"
#include "commands/usage/usage_store.h"
#include "pricing/model_cost.h"
#include "providers/dispatch.h"
#include "runtime/task_pool.h"
#include "state/app_state.h"

namespace kestrune::commands::agent::session {
namespace {

using nlohmann::json;

auto logger() { return base::logger_for("kestrune_lib::commands::agent"); }

std::mutex loop_mutex;
ProviderLoop& installed_loop() {
  static ProviderLoop loop;
  return loop;
}

void add(std::atomic<double>& total, double amount) {
  double seen = total.load();
  while (!total.compare_exchange_weak(seen, seen + amount)) {
  }
}

// The step's finish as the page reads it: a run that used up its turns still calling tools
// ended at its step limit.
std::string finish_reason(const std::string& stop_reason) {
  return stop_reason == "tool_use" ? "max_steps" : stop_reason;
}

}  // namespace

std::uint32_t max_output_tokens(std::string_view model) {
  return model.find("deepseek") != std::string_view::npos ? 8192 : 16384;
}

void set_provider_loop(ProviderLoop loop) {
  std::lock_guard lock(loop_mutex);
  installed_loop() = std::move(loop);
}

providers::AgentCallbacks provider_callbacks(const RunContext& run, std::shared_ptr<std::atomic<double>> cumulative,
                                             std::shared_ptr<CallOutcomeSlot> outcomes) {
  providers::AgentCallbacks callbacks;
  const AgentEvents events = run.events;
  callbacks.on_tool_call = [events, outcomes](const providers::ToolCall& call) {
    // An outcome left by a call the loop never reported belongs to no later call.
    if (outcomes) outcomes->take();
    events.tool_call({call.id, call.name, call.input.dump(-1, ' ', false, json::error_handler_t::replace), std::nullopt,
                      "executing", false, std::nullopt, std::nullopt});
  };
  // The loops answer each call right after running it, one call at a time.
  callbacks.on_tool_result = [events, outcomes](const std::string& id, const std::string& text) {
    std::optional<std::string> outcome = outcomes ? outcomes->take() : std::nullopt;
    if (outcomes && !outcome) outcome = std::string(kOutcomeFailed);
    events.tool_result({id, "", "", text, "completed", false, std::nullopt, std::move(outcome)});
  };
  callbacks.on_text = [events](const std::string& text) { events.text_delta(text); };
  callbacks.on_file = [events](const std::string& file_id) {
    runtime::spawn([events, file_id] { events.skill_file(file_id); });
  };
  callbacks.on_retry = [events](std::uint32_t attempt, std::uint32_t attempts, std::chrono::milliseconds wait) {
    events.send(kRetry, Retry{attempt, attempts, static_cast<std::uint64_t>(wait.count())});
  };
  callbacks.on_usage = [events, cumulative, session = run.session_id, model = run.request.model](
                           std::uint64_t iteration, std::uint64_t input, std::uint64_t output) {
    const auto pricing = pricing::compute_model_cost(model);
    const double input_cost = static_cast<double>(input) / 1e6 * pricing.input_per_m;
    const double output_cost = static_cast<double>(output) / 1e6 * pricing.output_per_m;
    const double cost = input_cost + output_cost;
    add(*cumulative, cost);
    events.usage({session, model, iteration, input, output, 0, 0, input_cost, output_cost, cost, cumulative->load(), 0,
                  0, 0, 0, 0});
  };
  return callbacks;
}

providers::ToolTextRunner provider_tool_runner(const RunContext& run,
                                               std::shared_ptr<std::atomic<std::uint64_t>> calls,
                                               std::shared_ptr<CallOutcomeSlot> outcomes) {
  auto asked = std::make_shared<std::atomic<std::uint64_t>>(0);
  return [&run, calls, asked, outcomes, label = next_run_label()](
             std::string name, json, std::string text) -> std::expected<std::string, std::string> {
    const auto decided = [&outcomes](std::string outcome) {
      if (outcomes) outcomes->put(std::move(outcome));
    };
    if (run_stopped(run)) {
      decided(std::string(kOutcomeStopped));
      return std::unexpected(std::string("CANCELLED: Agent stopped by user"));
    }
    // Every call the model made counts, a refused one too: the run's count is that of its rows.
    if (calls) ++*calls;
    // The same hooks, guard, question and trust as the xAI road, on the model's own argument
    // text; the answer is the model's text.
    const GatedCall call{"prov-" + name, name, std::move(text), asked->fetch_add(1)};
    std::vector<std::string> feedback;
    if (auto blocked = pre_tool_hooks(run, call, feedback)) {
      decided(std::string(kOutcomeRefused));
      return *blocked;
    }
    const GateOutcome gate = gate_tool_call(run, call);
    if (gate.gate != Gate::run) {
      if (auto entry = gate_activity(run, label, call, gate); entry && run.app) {
        activity_log::log_activity(*run.app, *entry);
      }
      decided(gate_outcome(gate.gate));
      return gate.output;
    }
    RanCall ran = name == "request_pseudo" ? RanCall{run_pseudo_batch(run, call.id, call.arguments, call.iteration)}
                                           : run_tool(run, name, call.arguments, call.id);
    decided(ran_outcome(run, name, ran));
    std::string output = std::move(ran.text);
    if (run.request.hooks && !run.request.hooks->empty()) {
      auto report = hooks::run_hooks(*run.request.hooks, hooks::HookTrigger::tool_completed, name, run.project,
                                     run.events.sink());
      for (auto& text : report.feedback) feedback.push_back(std::move(text));
    }
    return with_hook_feedback(std::move(output), feedback);
  };
}

std::expected<AgentRunResponse, std::string> run_provider_road(RunContext& run) {
  // A stop left over from an earlier run must not refuse this run's tools.
  cancel_flag(*run.state).store(false);
  providers::AgentLoopRequest request;
  request.prompt = run.request.message;
  request.model = run.request.model;
  request.no_thinking = run.no_thinking;
  request.system_prompt = run.built.prompt;
  for (const auto& tool : run.built.tools) {
    if (auto spec = function_tool_declaration(tool)) {
      // A local MCP server's tool carries the JSON Schema its server wrote, not one of ours.
      const bool outside = run.built.local_tools.contains(spec->name);
      std::string group = tool_group(run.built, spec->name);
      request.tools.push_back({std::move(spec->name), std::move(spec->description), std::move(spec->parameters),
                               outside, std::move(group)});
    }
  }
  request.skills = run.request.skills.value_or(std::vector<providers::SkillRef>{});
  request.max_iterations = run.max_steps;
  request.max_tokens = max_output_tokens(run.request.model);
  auto cumulative = std::make_shared<std::atomic<double>>(0.0);
  auto outcomes = std::make_shared<CallOutcomeSlot>();
  request.callbacks = provider_callbacks(run, cumulative, outcomes);
  auto calls = std::make_shared<std::atomic<std::uint64_t>>(0);
  request.tool_text_runner = provider_tool_runner(run, calls, outcomes);
  // For the loops that read no argument text: the parsed input's JSON stands in for it.
  request.tool_runner = [runner = request.tool_text_runner](std::string name, json input) {
    std::string text = input.dump(-1, ' ', false, json::error_handler_t::replace);
    return runner(std::move(name), std::move(input), std::move(text));
  };

  run.events.stream_start(0);
  ProviderLoop loop;
  {
    std::lock_guard lock(loop_mutex);
    loop = installed_loop();
  }
  const auto keys = loop_keys(run.keys);
  // Stop (cancel_generation) reaches the loop's requests and waits at once.
  request.control.stop = run.stop;
  // Its re-sends wait as the xAI road's do (tests record the waits there).
  request.control.wait = pause_run;
  auto outcome = loop ? loop(std::move(request), keys) : providers::run_agent(std::move(request), keys);
  const auto book = [&](std::uint64_t iterations, std::uint64_t input, std::uint64_t output) {
    usage::UsageRecord record = usage::UsageRecord::create();
    record.session_id = run.session_id;
    record.model = run.request.model;
    record.source = "agent";
    record.iteration = iterations;
    record.input_tokens = input;
    record.output_tokens = output;
    record = record.with_cost(pricing::compute_model_cost(run.request.model));
    usage::record_usage_event(run.project, record);
    return record;
  };
  if (!outcome) {
    // Turns finished before the failure were paid for.
    if (const auto& spent = outcome.error().spent) book(0, spent->input_tokens, spent->output_tokens);
    // Stop ends this road as it ends the xAI road.
    if (run_stopped(run)) {
      logger()->info("[agent] cancelled by user");
      run.events.error("Agent stopped by user");
      return AgentRunResponse{{}, "Agent stopped by user.", calls->load(), run.request.model, std::nullopt, std::nullopt};
    }
    return std::unexpected(outcome.error().display());
  }

  const auto& result = *outcome;
  const auto record = book(result.iterations, result.input_tokens, result.output_tokens);
  run.events.usage({run.session_id, run.request.model, result.iterations, result.input_tokens, result.output_tokens, 0,
                    0, record.input_cost, record.output_cost, record.total_cost, record.total_cost, 0, 0, 0, 0, 0});
  run.events.step_complete({run.session_id,
                            0,
                            run.max_steps,
                            {},
                            result.input_tokens,
                            result.output_tokens,
                            0,
                            result.cost_usd,
                            result.cost_usd,
                            finish_reason(result.stop_reason),
                            result.text.empty() ? std::nullopt : std::optional<std::string>(result.text)});
  if (!result.citations.empty()) run.events.citations(result.citations);
  AgentRunResponse answer{{}, result.text, calls->load(), run.request.model, std::nullopt, std::nullopt};
  if (result.stop_reason == "max_tokens" || result.stop_reason == "refusal") answer.stop_reason = result.stop_reason;
  return answer;
}

}  // namespace kestrune::commands::agent::session
