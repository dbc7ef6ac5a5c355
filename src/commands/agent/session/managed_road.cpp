#include "commands/agent/session/managed_road.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "commands/agent/catalogue/tai_chat_tools.h"
#include "commands/agent/session/run_context.h"
#include "commands/agent/session/run_settings.h"
#include "commands/agent/session/sandbox_runner.h"
#include "commands/agent/session/tool_gate.h"
#include "commands/agent/session/tool_outcome.h"
#include "tools/agent_utilities.h"
#include "commands/usage/usage_store.h"
#include "pricing/model_cost.h"
#include "state/app_state.h"
#include "trellion/sdk/chat_stream.h"

namespace kestrune::commands::agent::session {
namespace {

using nlohmann::json;
namespace sdk = trellion::sdk;

// Ends the stream (through its stop token) when no event arrived for the idle time.
class IdleWatch {
 public:
  explicit IdleWatch(std::chrono::milliseconds idle) : idle_(idle) {
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      while (!done_) {
        const auto deadline = last_ + idle_;
        if (changed_.wait_until(lock, deadline, [&] { return done_ || last_ + idle_ != deadline; })) continue;
        fired_ = true;
        source_.request_stop();
        return;
      }
    });
  }
  ~IdleWatch() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void touch() {
    {
      std::lock_guard lock(mutex_);
      last_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
  }
  bool fired() {
    std::lock_guard lock(mutex_);
    return fired_;
  }
  std::stop_token token() const { return source_.get_token(); }
  // Ends the stream now (the run's Stop), without counting as the idle time passing.
  void end() { source_.request_stop(); }

 private:
  std::chrono::milliseconds idle_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  bool done_ = false;
  bool fired_ = false;
  std::stop_source source_;
  std::thread thread_;
};

// The row of a call announced in a stream the user stopped: it does not run.
support::ToolEvent cancelled_call(const sdk::StreamToolUse& use) {
  return {use.id,
          use.name,
          json(use.input).dump(-1, ' ', false, json::error_handler_t::replace),
          std::string("CANCELLED: Agent stopped by user"),
          "done",
          false,
          std::nullopt,
          std::string(kOutcomeStopped)};
}

void book_usage(const AgentRequest& request, const std::string& project, std::uint32_t input, std::uint32_t output) {
  usage::UsageRecord record = usage::UsageRecord::create();
  record.model = request.model;
  record.source = "agent";
  record.input_tokens = input;
  record.output_tokens = output;
  usage::record_usage_event(project, record.with_cost(pricing::compute_model_cost(request.model)));
}

}  // namespace

std::string shortened_result(const std::string& output) {
  if (output.size() <= 4000) return output;
  std::size_t end = 4000;
  while (end > 0 && (static_cast<unsigned char>(output[end]) & 0xC0) == 0x80) --end;
  return output.substr(0, end) + "…";
}

std::expected<AgentRunResponse, std::string> run_tai_chat_step(
    AgentRequest request, std::shared_ptr<state::AppState> state, std::shared_ptr<state::PermissionChannel> channel,
    std::shared_ptr<shell::AppHandle> app, const AgentEvents& events, const sdk::TrellionClient& client,
    const permissions::Asker& asker) {
  if (channel) channel->clear_trusted();
  auto project = utilities::resolve_project_path(request.sandbox_path);
  if (!project) return std::unexpected("Invalid sandbox path: " + project.error());
  state->sandbox_path->set(*project);

  RunContext run{request, state, channel, app, events, {}, *project, {}, request.session_id.value_or(""), 0,
                 asker.stop, asker.owner};
  run.keys.xai_base_url = "";  // tools of this road have no xAI key of their own
  const std::string system_prompt =
      (request.system_prompt ? *request.system_prompt
                             : "You are an AI agent with access to tools. The user's project is at: " + *project +
                                   "\nUse tools to accomplish the user's goals. Be concise in explanations.") +
      std::string(plan_mode_section(request));
  auto tools = catalogue::tai_chat_tools(request.image_model, request.video_model);
  std::vector<sdk::ServiceChatMessage> conversation{sdk::ServiceChatMessage::system(system_prompt),
                                                    sdk::ServiceChatMessage::user(request.message)};
  const std::uint64_t limit = request.max_steps ? request.max_steps->value : 25;
  std::uint32_t total_input = 0, total_output = 0;
  std::uint64_t tool_calls = 0;
  std::string final_text;
  auto& cancelled = cancel_flag(*state);
  // A Stop left over from an earlier run (or one pressed while no agent ran) is not this run's.
  cancelled.store(false);
  // A stopped run ends as a finished one does, with no final text: its usage so far is booked.
  const auto end_stopped = [&] {
    cancelled.store(false);
    events.error("Agent stopped by user");
  };

  for (std::uint64_t step = 0; step < limit;) {
    ++step;
    if (cancelled.load() || run.stop.stop_requested()) {
      end_stopped();
      break;
    }
    sdk::ServiceChatRequest chat{request.model, conversation, std::nullopt, true,
                                 std::nullopt,  std::nullopt, std::nullopt};
    if (!tools.empty()) chat.tools = tools;
    IdleWatch watch(run_settings().managed_idle_timeout);
    // The run's Stop ends the request and its stream at once, as on the direct roads: a run the
    // user stopped must not go on to book the rest of the answer as complete.
    std::stop_callback stop_stream(run.stop, [&watch] { watch.end(); });
    auto stream = sdk::chat_stream(client, chat, watch.token());
    if (!stream && run_stopped(run)) {
      end_stopped();
      break;
    }
    if (!stream) {
      const std::string error = "Trellion AI error: " + stream.error().text();
      events.error(error);
      return std::unexpected(error);
    }
    std::string turn_text;
    std::vector<sdk::StreamToolUse> uses;
    while (auto event = stream->next()) {
      if (run_stopped(run)) break;
      watch.touch();
      if ((event->type == "content_delta" || event->type == "thinking_delta") && event->delta) {
        turn_text += event->delta->text;
        events.text_delta(event->delta->text);
      } else if (event->type == "tool_use" && event->tool_use) {
        ++tool_calls;
        const std::string arguments = json(event->tool_use->input).dump(-1, ' ', false, json::error_handler_t::replace);
        events.tool_call(
            {event->tool_use->id, event->tool_use->name, arguments, std::nullopt, "executing", false, std::nullopt});
        uses.push_back(*event->tool_use);
      } else if (event->type == "usage" && event->usage) {
        total_input += static_cast<std::uint32_t>(event->usage->input_tokens);
        total_output += static_cast<std::uint32_t>(event->usage->output_tokens);
        events.managed_usage(
            {event->usage->cost_ticks, event->usage->input_tokens, event->usage->output_tokens});
      } else if (event->type == "error" && event->error) {
        events.error(*event->error);
      }
    }
    if (run_stopped(run)) {
      // The calls announced in the stream do not run.
      for (const auto& use : uses) events.tool_call(cancelled_call(use));
      end_stopped();
      break;
    }
    if (watch.fired()) {
      const std::string error = "Trellion AI error: the stream sent nothing for " +
                                std::to_string(run_settings().managed_idle_timeout.count() / 1000) + " s";
      events.error(error);
      return std::unexpected(error);
    }
    if (uses.empty()) {
      final_text = turn_text;
      break;
    }
    sdk::ServiceChatMessage assistant{"assistant", std::nullopt, std::vector<sdk::ContentBlock>{}, std::nullopt,
                                      std::nullopt};
    if (!turn_text.empty()) assistant.content_blocks->push_back({"text", turn_text});
    for (const auto& use : uses) {
      sdk::ContentBlock block{"tool_use"};
      block.id = use.id;
      block.name = use.name;
      block.input = use.input;
      assistant.content_blocks->push_back(std::move(block));
    }
    conversation.push_back(std::move(assistant));
    bool stopped = false;
    for (const auto& use : uses) {
      // After a Stop the turn's remaining calls are refused, as the provider roads refuse them.
      if (stopped || (stopped = run_stopped(run))) {
        events.tool_call(cancelled_call(use));
        continue;
      }
      const std::string arguments = json(use.input).dump(-1, ' ', false, json::error_handler_t::replace);
      std::string output;
      std::string outcome;
      // The same hooks, plan mode, guard, question and trust as the direct roads.
      const GatedCall call{use.id, use.name, arguments, step};
      std::vector<std::string> feedback;
      if (auto blocked = pre_tool_hooks(run, call, feedback)) {
        output = std::move(*blocked);
        outcome = std::string(kOutcomeRefused);
      } else if (GateOutcome gate = gate_tool_call(run, call); gate.gate != Gate::run) {
        output = std::move(gate.output);
        outcome = gate_outcome(gate.gate);
      } else {
        auto ran = run_tool(run, use.name, arguments, use.id);
        outcome = ran_outcome(run, use.name, ran);
        output = with_hook_feedback(std::move(ran.text), feedback);
      }
      events.tool_call(
          {use.id, use.name, arguments, shortened_result(output), "done", false, std::nullopt, std::move(outcome)});
      conversation.push_back(sdk::ServiceChatMessage::tool_result(use.id, output));
    }
    if (stopped) {
      end_stopped();
      break;
    }
  }
  book_usage(request, *project, total_input, total_output);
  return AgentRunResponse{{}, final_text, tool_calls, request.model, std::nullopt, std::nullopt};
}

}  // namespace kestrune::commands::agent::session
