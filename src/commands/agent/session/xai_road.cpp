#include "commands/agent/session/xai_road.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>

#include "base/uuid.h"
#include "base/logger.h"
#include "commands/activity_log/activity_entry.h"
#include "commands/activity_log/activity_writer.h"
#include "commands/agent/session/browser_controller.h"
#include "commands/agent/session/closing_steps.h"
#include "commands/agent/session/loop_run_tools.h"
#include "commands/agent/session/pseudo_batch.h"
#include "commands/agent/session/stop_hooks.h"
#include "commands/agent/session/sub_agents.h"
#include "commands/agent/session/tool_gate.h"
#include "commands/agent/session/tool_outcome.h"
#include "tools/agent_conversions.h"
#include "commands/agent/session/responses_turn.h"
#include "commands/agent/session/run_settings.h"
#include "tools/project_paths.h"
#include "tools/agent_utilities.h"
#include "tools/catalogue_support.h"
#include "commands/edit_tools/edit_matching.h"
#include "commands/edit_tools/file_text.h"
#include "commands/edit_tools/unified_diff.h"
#include "commands/hooks/hook_runner.h"
#include "commands/local_mcp/route_tool_call.h"
#include "commands/permissions/approval_requests.h"
#include "commands/permissions/approval_text.h"
#include "commands/permissions/tool_guards.h"
#include "commands/permissions/tool_result_filter.h"
#include "providers/tool_images.h"
#include "commands/usage/iso_time.h"
#include "commands/usage/usage_store.h"
#include "knowledge/session_log.h"
#include "net/http_client.h"
#include "pricing/model_cost.h"
#include "providers/responses_text.h"
#include "shell/app_handle.h"
#include "state/app_state.h"
#include "tx_git/checkpoint.h"

namespace kestrune::commands::agent::session {
namespace {

using nlohmann::json;
using support::ToolEvent;

auto logger() { return base::logger_for("kestrune_lib::commands::agent"); }

std::atomic<std::uint64_t> run_counter{0};

std::string text_of(const json& object, const char* key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::uint64_t count_of(const json& object, std::initializer_list<const char*> path) {
  const json* at = &object;
  for (const char* key : path) {
    if (!at->is_object()) return 0;
    auto found = at->find(key);
    if (found == at->end()) return 0;
    at = &*found;
  }
  if (at->is_number_unsigned()) return at->get<std::uint64_t>();
  if (at->is_number_integer() && at->get<std::int64_t>() >= 0) return at->get<std::uint64_t>();
  return 0;
}

bool is_error_output(std::string_view output) { return output.starts_with("Error") || output.starts_with("BLOCKED"); }
// The activity journal's verdict on a finished call: one the user's Stop ended is no failure of its
// tool's, whatever its text says, as its row says "stopped".
bool is_error_result(std::string_view outcome, std::string_view output) {
  return outcome != kOutcomeStopped && is_error_output(output);
}

std::string four_decimals(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", value);
  return buffer;
}

json parse_object(std::string_view text) {
  json parsed = json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : json::object();
}

struct Call {
  std::string id;
  std::string name;
  std::string arguments;
};

// What the road keeps across iterations.
struct RoadState {
  std::string label;
  std::optional<knowledge::SessionLogger> session_log;
  json input = json::array();
  std::optional<std::string> previous_response_id;
  std::optional<std::string> last_response_id;
  std::uint64_t total_tool_calls = 0;
  std::vector<std::string> tool_names;
  std::set<std::string> edited_files;
  std::vector<AgentChatMessage> conversation;
  double cumulative_cost = 0;
  std::uint64_t last_input = 0, last_output = 0, last_reasoning = 0;
  double last_step_cost = 0;
  // The current step.
  std::vector<ToolTiming> step_tools;
  json step_outputs = json::array();
  std::vector<providers::ToolImage> step_images;  // the step's tool images, sent after its outputs
  std::vector<std::string> hook_feedback;  // until the end of the step that collected it
  bool tools_called = false;
  std::uint64_t sub_agents = 0;
};

// The tools the run drives itself; they never join a parallel batch.
bool is_loop_run_tool(std::string_view name) {
  return name == "computer_use" || name == "start_research" || name == "request_pseudo" ||
         name == "spawn_sub_agent";
}

// What a batch call brings back to the step.
struct BatchResult {
  std::string output;
  std::uint64_t duration_ms = 0;
  std::vector<providers::ToolImage> images;
  std::optional<std::string> diff;
  bool runner_failed = false;  // RanCall::failed
};

// The tools whose outputs name the gallery items they made.
bool is_media_tool(std::string_view name) {
  return name == "generate_image" || name == "generate_video" || name == "edit_image" || name == "edit_video";
}

class XaiRoad {
 public:
  explicit XaiRoad(RunContext& run) : run_(run), events_(run.events) {}

  std::expected<AgentRunResponse, std::string> run();

 private:
  void log_activity(activity_log::ActivityEntry entry) const {
    if (run_.app) activity_log::log_activity(*run_.app, entry);
  }
  activity_log::ActivityEntry activity(const std::string& category, const std::string& summary) const {
    return activity_log::activity_entry_info("agent", run_.session_id, road_.label, category, summary);
  }
  ToolEvent tool_event(const Call& call, std::optional<std::string> result, std::string status,
                       std::optional<std::string> diff = std::nullopt,
                       std::optional<std::string> outcome = std::nullopt) const {
    return {call.id,          call.name, call.arguments, std::move(result), std::move(status), false,
            std::move(diff), std::move(outcome)};
  }
  // A finished call's event: its result and what became of it.
  ToolEvent result_event(const Call& call, const std::string& output, std::string outcome,
                         std::optional<std::string> diff = std::nullopt) const {
    return tool_event(call, output, "completed", std::move(diff), std::move(outcome));
  }
  void add_output(const Call& call, const std::string& output) {
    road_.step_outputs.push_back({{"type", "function_call_output"}, {"call_id", call.id}, {"output", output}});
  }
  void add_tool_message(const Call& call, const std::string& output) {
    road_.conversation.push_back({"tool", output, std::nullopt, call.id, call.name});
  }

  std::vector<Call> complete_turn(const json& response, std::uint64_t iteration, std::string& text);
  void run_step_calls(std::vector<Call> calls, std::uint64_t iteration);
  void run_batch(const std::vector<Call>& calls);
  void handle_call(const Call& call, std::uint64_t iteration);
  std::string run_loop_tool(const Call& call, std::uint64_t iteration);
  std::string loop_tool_text(const Call& call, std::uint64_t iteration);
  void record_edited(const Call& call);
  void run_trigger_hooks(hooks::HookTrigger trigger, std::optional<std::string_view> tool_name);
  void inject_hook_feedback();
  RanCall generic_run(const Call& call);
  void finish_result(const Call& call, const RanCall& ran);
  void checkpoint(const Call& call);
  AgentRunResponse close(bool completed, const std::string& text);
  AgentRunResponse answer(std::string final_content) const {
    return {road_.conversation, std::move(final_content), road_.total_tool_calls, run_.request.model,
            road_.last_response_id, std::nullopt};
  }

  RunContext& run_;
  const AgentEvents& events_;
  RoadState road_;
};

std::vector<Call> XaiRoad::complete_turn(const json& response, std::uint64_t iteration, std::string& text) {
  std::optional<std::string> response_id;
  if (response.is_object() && response.contains("id") && response["id"].is_string()) response_id = response["id"];
  std::uint32_t web_searches = 0, x_searches = 0;
  const json outputs = response.is_object() && response.contains("output") && response["output"].is_array()
                           ? response["output"]
                           : json::array();
  for (const auto& item : outputs) {
    const std::string type = text_of(item, "type");
    if (type == "web_search_call") ++web_searches;
    if (type == "x_search_call") ++x_searches;
  }
  if (response.is_object() && response.contains("usage")) {
    const json& u = response["usage"];
    const auto input = count_of(u, {"input_tokens"});
    const auto output = count_of(u, {"output_tokens"});
    const auto reasoning = count_of(u, {"output_tokens_details", "reasoning_tokens"});
    const auto cached = count_of(u, {"input_tokens_details", "cached_tokens"});
    const auto pricing = pricing::compute_model_cost(run_.request.model);
    const double input_cost = static_cast<double>(input) / 1e6 * pricing.input_per_m -
                              static_cast<double>(cached) / 1e6 * (pricing.input_per_m - pricing.cached_per_m);
    const double output_cost = static_cast<double>(output) / 1e6 * pricing.output_per_m +
                               static_cast<double>(reasoning) / 1e6 * pricing.reasoning_per_m;
    const double step_cost = input_cost + output_cost;
    road_.cumulative_cost += step_cost;
    road_.last_input = input, road_.last_output = output, road_.last_reasoning = reasoning;
    road_.last_step_cost = step_cost;
    usage::UsageRecord record = usage::UsageRecord::create();
    record.session_id = run_.session_id;
    record.model = run_.request.model;
    record.source = "agent";
    record.iteration = iteration;
    record.input_tokens = input, record.output_tokens = output;
    record.reasoning_tokens = reasoning, record.cached_tokens = cached;
    record.web_searches = web_searches, record.x_searches = x_searches;
    usage::record_usage_event(run_.project, record.with_cost(pricing));
    events_.usage({run_.session_id, run_.request.model, iteration, input, output, reasoning, cached, input_cost,
                   output_cost, step_cost, road_.cumulative_cost, web_searches, x_searches, 0, 0, 0});
  }
  std::vector<Call> calls;
  for (const auto& item : outputs) {
    const std::string type = text_of(item, "type");
    if (type == "message" && item.contains("content") && item["content"].is_array()) {
      for (const auto& part : providers::message_texts(item)) {
        if (!text.empty()) text += "\n";
        text += part;
      }
    } else if (type == "function_call") {
      const std::string raw =
          item.contains("arguments") && item["arguments"].is_string() ? item["arguments"].get<std::string>() : "{}";
      calls.push_back({text_of(item, "call_id"), text_of(item, "name"), utilities::decode_tool_arguments(raw)});
    }
  }
  if (!text.empty()) road_.conversation.push_back({"assistant", text, std::nullopt, std::nullopt, std::nullopt});
  road_.tools_called = !calls.empty();
  run_step_calls(calls, iteration);
  const std::string finish = road_.tools_called                ? "tool_calls"
                             : iteration + 1 == run_.max_steps ? "max_steps"
                                                               : "end_turn";
  events_.step_complete({run_.session_id, iteration, run_.max_steps, road_.step_tools, road_.last_input,
                         road_.last_output, road_.last_reasoning, road_.last_step_cost, road_.cumulative_cost, finish,
                         text.empty() ? std::nullopt : std::optional<std::string>(text)});
  if (road_.session_log && !text.empty()) road_.session_log->log_assistant_message(text);
  road_.last_response_id = response_id;
  if (road_.tools_called) road_.previous_response_id = response_id;
  return calls;
}

void XaiRoad::handle_call(const Call& call, std::uint64_t iteration) {
  road_.tools_called = true;
  ++road_.total_tool_calls;
  if (std::find(road_.tool_names.begin(), road_.tool_names.end(), call.name) == road_.tool_names.end()) {
    road_.tool_names.push_back(call.name);
  }
  events_.tool_call(tool_event(call, std::nullopt, "executing"));
  road_.conversation.push_back({"assistant", std::nullopt,
                                std::vector<AgentToolCallRecord>{{call.id, call.name, call.arguments}}, std::nullopt,
                                std::nullopt});
  if (road_.session_log) road_.session_log->log_tool_call(call.name, call.arguments);

  const GatedCall gated{call.id, call.name, call.arguments, iteration};
  const GateOutcome gate = gate_tool_call(run_, gated);
  if (gate.gate != Gate::run) {
    // A question nobody answered leaves no event and no activity entry.
    if (gate.gate != Gate::timed_out)
      events_.tool_result(result_event(call, gate.output, gate_outcome(gate.gate)));
    add_tool_message(call, gate.output);
    if (auto entry = gate_activity(run_, road_.label, gated, gate)) log_activity(std::move(*entry));
    add_output(call, gate.output);
    return;
  }
  finish_result(call, is_loop_run_tool(call.name) ? RanCall{run_loop_tool(call, iteration)} : generic_run(call));
  // Edits made one call at a time are re-indexed too, not only those of a batch.
  record_edited(call);
  run_trigger_hooks(hooks::HookTrigger::tool_completed, call.name);
}

std::optional<std::string> ask_diff_for_lines(const json& args, const std::string& project) {
  const std::string path_arg = text_of(args, "file_path");
  auto line_arg = [&](const char* key) -> std::size_t {
    if (args.contains(key) && args[key].is_number_unsigned()) return args[key].get<std::size_t>();
    if (args.contains(key) && args[key].is_number_integer() && args[key].get<std::int64_t>() >= 0) {
      return args[key].get<std::size_t>();
    }
    return 1;
  };
  const std::size_t start = line_arg("start_line"), end = line_arg("end_line");
  const std::string current =
      edit_tools::read_text_file(tools::resolve_sandbox_path(path_arg, project)).value_or(std::string());
  std::vector<std::string> lines;
  {
    std::size_t at = 0;
    while (at < current.size()) {
      auto next = current.find('\n', at);
      std::string line = current.substr(at, next == std::string::npos ? std::string::npos : next - at);
      if (line.ends_with('\r')) line.pop_back();
      lines.push_back(std::move(line));
      if (next == std::string::npos) break;
      at = next + 1;
    }
  }
  if (end > lines.size() || end < start || start == 0 || start > lines.size()) return std::nullopt;
  const std::string ending = current.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::vector<std::string> out(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(start - 1));
  const std::string replacement = text_of(args, "new_content");
  {
    std::size_t at = 0;
    while (at <= replacement.size() && !replacement.empty()) {
      auto next = replacement.find('\n', at);
      std::string line = replacement.substr(at, next == std::string::npos ? std::string::npos : next - at);
      if (line.ends_with('\r')) line.pop_back();
      out.push_back(std::move(line));
      if (next == std::string::npos) break;
      at = next + 1;
      if (at == replacement.size()) break;
    }
  }
  out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(end), lines.end());
  std::string joined;
  for (std::size_t i = 0; i < out.size(); ++i) joined += (i ? ending : "") + out[i];
  if (current.ends_with("\n") && !joined.ends_with("\n")) joined += ending;
  return edit_tools::unified_diff(path_arg, current, joined, 5);
}

// The file as the project sees it ("src/x.py"), whatever form the agent named it in; a file
// outside the project keeps its own path, without a leading "/" (so never "a//home/…").
std::string shown_label(const std::string& path_arg, std::string project) {
  while (project.size() > 1 && project.ends_with('/')) project.pop_back();
  const auto resolved = std::filesystem::path(tools::resolve_sandbox_path(path_arg, project)).lexically_normal();
  const auto relative = resolved.lexically_relative(std::filesystem::path(project).lexically_normal());
  if (!relative.empty() && relative != "." && *relative.begin() != "..") return relative.generic_string();
  std::string label = resolved.generic_string();
  while (label.starts_with('/')) label.erase(0, 1);
  return label;
}

// The header lines of a diff made under another label, named by `label`.
void relabel(std::string& diff, const std::string& label) {
  if (!diff.starts_with("--- a/")) return;
  const auto first = diff.find('\n');
  if (first == std::string::npos || diff.compare(first + 1, 6, "+++ b/") != 0) return;
  const auto second = diff.find('\n', first + 1);
  if (second == std::string::npos) return;
  diff.replace(0, second, "--- a/" + label + "\n+++ b/" + label);
}

}  // namespace

namespace xai_detail {

std::optional<std::string> approval_diff(std::string_view tool, std::string_view arguments,
                                         const std::string& project) {
  const json args = parse_object(arguments);
  if (tool != "write_file" && tool != "replace_lines" && tool != "edit_file" && tool != "search_and_replace_in_file")
    return std::nullopt;
  // The diff reads the file the tool would change, and only one it would accept: otherwise the
  // question shows the refusal, never the text of a file out of bounds.
  const std::string path_arg = text_of(args, tool == "write_file" ? "path" : "file_path");
  auto confined = tools::confine_to_project(path_arg, project);
  if (!confined) return "Path '" + tools::resolve_sandbox_path(path_arg, project) + "' is outside allowed directories";
  if (auto blocked = permissions::resolved_path_verdict(tool, arguments, project)) return blocked->reason;
  std::optional<std::string> diff;
  if (tool == "write_file") {
    const std::string current = edit_tools::read_text_file(confined->string()).value_or(std::string());
    diff = edit_tools::unified_diff(path_arg, current, text_of(args, "content"), 3);
  } else if (tool == "replace_lines") {
    diff = ask_diff_for_lines(args, project);
  } else if (tool == "edit_file" || tool == "search_and_replace_in_file") {
    const std::string path = confined->string();
    const std::string search = args.contains("search") && args["search"].is_string() ? text_of(args, "search")
                                                                                     : text_of(args, "search_content");
    const std::string replace = args.contains("replace") && args["replace"].is_string()
                                    ? text_of(args, "replace")
                                    : text_of(args, "replace_content");
    auto preview = edit_tools::edit_file_replace(path, search, replace,
                                                 edit_tools::parse_match_mode(text_of(args, "match_mode")), 5, true);
    if (!preview.success || preview.diff.empty()) return std::nullopt;
    relabel(preview.diff, shown_label(text_of(args, "file_path"), project));
    return preview.diff;
  } else {
    return std::nullopt;
  }
  if (diff && diff->find_first_of("+-") == std::string::npos) return std::nullopt;
  if (diff) relabel(*diff, shown_label(text_of(args, tool == "write_file" ? "path" : "file_path"), project));
  return diff;
}

namespace {

// A multi-agent model takes the server tools only.
auto offered_to(const RunContext& run) {
  const bool server_tools_only = run.request.model.find("multi-agent-experimental") != std::string::npos;
  return [server_tools_only](const json& tool) {
    return !(server_tools_only && tool.is_object() && tool.value("type", "") == "function");
  };
}

json body_without_tools(const RunContext& run, const json& input,
                        const std::optional<std::string>& previous_response_id) {
  json body = {{"model", run.request.model}, {"input", input}, {"max_output_tokens", 16384}, {"stream", true}};
  if (previous_response_id) {
    body["previous_response_id"] = *previous_response_id;
  } else {
    body["instructions"] = run.built.prompt;
  }
  if (run.request.response_format) body["text"] = {{"format", *run.request.response_format}};
  if (run.no_thinking) body["reasoning"] = {{"effort", "none"}};
  return body;
}

}  // namespace

json request_body(const RunContext& run, const json& input, const std::optional<std::string>& previous_response_id) {
  json body = body_without_tools(run, input, previous_response_id);
  json tools = json::array();
  const auto offered = offered_to(run);
  for (const auto& tool : run.built.tools)
    if (offered(tool)) tools.push_back(tool);
  body["tools"] = std::move(tools);
  return body;
}

std::string request_text(const RunContext& run, const json& input,
                         const std::optional<std::string>& previous_response_id) {
  std::string text =
      body_without_tools(run, input, previous_response_id).dump(-1, ' ', false, json::error_handler_t::replace);
  // Members are written in key order and "tools" sorts after all the others, so it closes the
  // object; the list's text is joined from the catalogue's encoded entries.
  text.pop_back();
  text += ",\"tools\":";
  text += run.built.tools.text_if(offered_to(run));
  text.push_back('}');
  return text;
}

std::string summary_text(std::string_view lead, std::uint64_t tool_calls, double cost,
                         const std::vector<std::string>& tool_names) {
  std::string text = std::string(lead) + ": " + std::to_string(tool_calls) + " tools, $" + four_decimals(cost);
  if (!tool_names.empty()) {
    text += " [";
    for (std::size_t i = 0; i < tool_names.size(); ++i) text += (i ? ", " : "") + tool_names[i];
    text += "]";
  }
  return text;
}

std::optional<std::string> checkpoint_description(std::string_view tool, std::string_view arguments) {
  const json args = parse_object(arguments);
  if (tool == "execute_command") {
    if (args.contains("command") && args["command"].is_string()) return args["command"].get<std::string>();
    return "cmd";
  }
  if (tool == "execute_code") return "code execution";
  if (tool == "write_file") return "write " + text_of(args, "path");
  return std::nullopt;
}

}  // namespace xai_detail

namespace {

void XaiRoad::run_step_calls(std::vector<Call> calls, std::uint64_t iteration) {
  const bool has_hooks = run_.request.hooks && !run_.request.hooks->empty();
  if (has_hooks) {
    // Every call meets its pre-tool hooks here, once; a blocked call is answered here, once.
    std::vector<Call> remaining;
    for (auto& call : calls) {
      const auto blocked = pre_tool_hooks(run_, {call.id, call.name, call.arguments, iteration}, road_.hook_feedback);
      if (blocked) {
        add_output(call, *blocked);
        events_.tool_result(result_event(call, *blocked, std::string(kOutcomeRefused)));
        continue;
      }
      remaining.push_back(std::move(call));
    }
    calls = std::move(remaining);
    road_.tools_called = !calls.empty() || !road_.step_outputs.empty();
  }
  bool batch = calls.size() >= 2;
  for (const auto& call : calls) {
    if (!batch) break;
    if (is_loop_run_tool(call.name)) batch = false;
    auto verdict = permissions::classify_tool_call(call.name, call.arguments, run_.keys.sandbox_running);
    // The same link check as one by one: a path inside the project may lead to a protected file.
    if (std::holds_alternative<permissions::Allow>(verdict))
      if (auto blocked = permissions::resolved_path_verdict(call.name, call.arguments, run_.project)) verdict = *blocked;
    if (!std::holds_alternative<permissions::Allow>(verdict)) batch = false;
    // A call plan mode refuses goes one by one, through the gate that refuses it.
    if (plan_mode_refuses(run_, call.name, call.arguments)) batch = false;
  }
  if (batch) {
    run_batch(calls);
    return;
  }
  for (const auto& call : calls) handle_call(call, iteration);
}

void XaiRoad::run_batch(const std::vector<Call>& calls) {
  road_.tools_called = true;
  road_.total_tool_calls += calls.size();
  std::vector<AgentToolCall> batch;
  for (const auto& call : calls) {
    if (std::find(road_.tool_names.begin(), road_.tool_names.end(), call.name) == road_.tool_names.end()) {
      road_.tool_names.push_back(call.name);
    }
    events_.tool_call(tool_event(call, std::nullopt, "executing"));
    road_.conversation.push_back({"assistant", std::nullopt,
                                  std::vector<AgentToolCallRecord>{{call.id, call.name, call.arguments}},
                                  std::nullopt, std::nullopt});
    if (road_.session_log) road_.session_log->log_tool_call(call.name, call.arguments);
    batch.push_back({call.id, call.name, call.arguments});
  }
  const RunContext& run = run_;
  // Each call goes the way that attaches the edit tools' diffs: local MCP tools to their server,
  // the rest to the run's tool runner, timed, metered and capped there. A call's images are kept
  // aside so that the cap only ever cuts text.
  local_mcp::ServerTable no_servers;
  local_mcp::ServerTable& servers = run.state && run.state->local_mcp_servers ? *run.state->local_mcp_servers
                                                                             : no_servers;
  // The group is joined before this returns, so each execution may hold the run and the servers'
  // table by reference rather than a copy of its own.
  auto tasks = tool_call_tasks(batch, [&run, &servers](const AgentToolCall& item) {
    std::vector<providers::ToolImage> images;
    bool runner_failed = false;
    const local_mcp::ToolRunnerFn runner = [&run, &images, &runner_failed](
                                               const std::string& name, const std::string& arguments,
                                               const std::string& call_id) {
      auto ran = run_tool(run, name, arguments, call_id);
      runner_failed = ran.failed;
      auto taken = providers::take_tool_images(std::move(ran.text));
      images = std::move(taken.images);
      return std::move(taken.text);
    };
    const local_mcp::RoutedCall call{item.id, item.name, item.arguments, run.project, run.session_id, run.stop};
    auto outcome = local_mcp::route_agent_tool_call(call, servers, run.built.local_tools, runner, run.local_servers.get());
    auto taken = providers::take_tool_images(std::move(outcome.output));
    for (auto& image : taken.images) images.push_back(std::move(image));
    return BatchResult{std::move(taken.text), outcome.duration_ms, std::move(images), std::move(outcome.diff),
                       runner_failed};
  });
  auto results = run_task_group(std::move(tasks));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    const std::string& output = results[i].output;
    for (auto& image : results[i].images) road_.step_images.push_back(std::move(image));
    road_.step_tools.push_back({call.name, results[i].duration_ms});
    if (road_.session_log) road_.session_log->log_tool_result(call.name, output);
    const std::string outcome = ran_outcome(run_, call.name, output, results[i].runner_failed);
    events_.tool_result(result_event(call, output, outcome, results[i].diff));
    const bool error = is_error_result(outcome, output);
    auto entry = activity(error ? "tool_error" : "tool_call", first_chars(output, 120));
    entry.tool = call.name;
    if (error) entry.level = "error";
    if (!error && is_media_tool(call.name)) {
      if (auto ids = support::extract_gallery_ids(output); !ids.empty()) entry.meta = json{{"gallery_ids", ids}};
    }
    log_activity(std::move(entry));
    add_tool_message(call, output);
    checkpoint(call);
    record_edited(call);
    add_output(call, output);
  }
  for (const auto& call : calls) run_trigger_hooks(hooks::HookTrigger::tool_completed, call.name);
}

std::string XaiRoad::run_loop_tool(const Call& call, std::uint64_t iteration) {
  // The tools the run drives itself pass the filter of every tool result, as the runner's do.
  return permissions::shown_tool_result(call.name, call.arguments, loop_tool_text(call, iteration), run_.project);
}

std::string XaiRoad::loop_tool_text(const Call& call, std::uint64_t iteration) {
  if (call.name == "computer_use") return run_computer_use_tool(run_, call.arguments);
  if (call.name == "start_research") return run_start_research_tool(run_, call.arguments);
  if (call.name == "request_pseudo") return run_pseudo_batch(run_, call.id, call.arguments, iteration);
  SpawnContext context{&road_.sub_agents, run_.project, run_.keys.xai_key, run_.keys.xai_base_url, run_.app};
  return spawn_sub_agent(call.arguments, context);
}

void XaiRoad::record_edited(const Call& call) {
  if (call.name != "write_file" && call.name != "search_and_replace_in_file") return;
  const json args = parse_object(call.arguments);
  const json* value = nullptr;
  if (args.contains("file_path")) {
    value = &args["file_path"];
  } else if (args.contains("path")) {
    value = &args["path"];
  }
  if (!value || !value->is_string()) return;
  std::string path = value->get<std::string>();
  const std::string prefix = run_.project + "/";
  if (path.starts_with(prefix)) path.erase(0, prefix.size());
  road_.edited_files.insert(std::move(path));
}

void XaiRoad::run_trigger_hooks(hooks::HookTrigger trigger, std::optional<std::string_view> tool_name) {
  if (!run_.request.hooks || run_.request.hooks->empty()) return;
  auto report = hooks::run_hooks(*run_.request.hooks, trigger, tool_name, run_.project, events_.sink());
  for (auto& text : report.feedback) road_.hook_feedback.push_back(std::move(text));
}

void XaiRoad::inject_hook_feedback() {
  if (road_.hook_feedback.empty()) return;
  std::string joined;
  for (std::size_t i = 0; i < road_.hook_feedback.size(); ++i) joined += (i ? "\n---\n" : "") + road_.hook_feedback[i];
  road_.hook_feedback.clear();
  road_.input.push_back({{"type", "function_call_output"},
                         {"call_id", "hook-ctx-" + base::uuid_v4_text()},
                         {"output", "[Hook Feedback]\n" + joined}});
}

RanCall XaiRoad::generic_run(const Call& call) {
  const auto start = std::chrono::steady_clock::now();
  auto ran = run_tool(run_, call.name, call.arguments, call.id);
  auto taken = providers::take_tool_images(std::move(ran.text));
  std::string output = std::move(taken.text);
  for (auto& image : taken.images) road_.step_images.push_back(std::move(image));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::uint64_t duration =
      elapsed.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  usage::record_tool_telemetry(run_.session_id, call.name, duration, output.size(), !is_error_output(output));
  road_.step_tools.push_back({call.name, duration});
  return {utilities::cap_tool_output(std::move(output)), ran.failed};
}

void XaiRoad::finish_result(const Call& call, const RanCall& ran) {
  const std::string& output = ran.text;
  if (road_.session_log) road_.session_log->log_tool_result(call.name, output);
  const std::string outcome = ran_outcome(run_, call.name, ran);
  events_.tool_result(result_event(call, output, outcome));
  const bool error = is_error_result(outcome, output);
  auto entry = activity(error ? "tool_error" : "tool_call", first_chars(output, 120));
  entry.tool = call.name;
  if (error) entry.level = "error";
  log_activity(std::move(entry));
  add_tool_message(call, output);
  checkpoint(call);
  add_output(call, output);
}

void XaiRoad::checkpoint(const Call& call) {
  auto description = xai_detail::checkpoint_description(call.name, call.arguments);
  if (!description) return;
  auto made = tx_git::checkpoint_commit(run_.project, call.name, *description);
  if (!made) {
    // Refused in words (git in the middle of a merge, ...): the user learns why the call left no
    // checkpoint; nothing to commit stays silent.
    if (made.error().reason.empty()) return;
    auto entry = activity("checkpoint_skipped", made.error().reason);
    entry.tool = call.name;
    entry.level = "warn";
    log_activity(std::move(entry));
    if (road_.session_log) road_.session_log->log_error(made.error().reason);
    return;
  }
  events_.checkpoint(*made);
  if (road_.session_log) road_.session_log->log_git_checkpoint(made->short_hash, made->message);
}

AgentRunResponse XaiRoad::close(bool completed, const std::string& text) {
  if (run_.request.hooks && !run_.request.hooks->empty()) {
    (void)hooks::run_hooks(*run_.request.hooks, hooks::HookTrigger::session_end, std::nullopt, run_.project,
                           events_.sink());
  }
  const auto steps = closing_steps();
  if (steps.persist_conversation && run_.app) {
    steps.persist_conversation(*run_.app, run_.session_id, run_.project, run_.request.model, road_.conversation,
                               run_.request.incognito);
  }
  spawn_background_job(run_.app, run_.session_id, run_.project, run_.request.incognito);
  // By the pid recorded at its start: a pattern would also end a user's own controller.js.
  if (run_.keys.sandbox && run_.keys.sandbox->is_running()) stop_browser_controller(*run_.keys.sandbox);
  if (steps.reindex_edited_files && run_.app) steps.reindex_edited_files(run_.project, *run_.app, road_.edited_files);
  if (steps.start_project_auto_sync && run_.app) steps.start_project_auto_sync(*run_.app, run_.project);
  auto entry = activity("session_complete",
                        xai_detail::summary_text(completed ? "Completed" : "Max iterations", road_.total_tool_calls,
                                                 road_.cumulative_cost, road_.tool_names));
  entry.cost = road_.cumulative_cost;
  entry.model = run_.request.model;
  if (!completed) entry.level = "warn";
  log_activity(std::move(entry));
  return answer(completed ? text : "Agent loop reached maximum iterations.");
}

std::expected<AgentRunResponse, std::string> XaiRoad::run() {
  net::ClientOptions options;
  options.timeout = run_settings().xai_request_timeout;
  net::HttpClient client(options);
  road_.label = next_run_label();
  if (auto opened = knowledge::SessionLogger::open(run_.project, run_.session_id)) {
    road_.session_log = std::move(*opened);
    road_.session_log->log_session_start(run_.request.model, run_.project);
    road_.session_log->log_user_message(run_.request.message);
  }
  log_activity(
      activity("session_start", "[" + road_.label + "] Session started: " + first_chars(run_.request.message, 80)));
  road_.input = json::array({{{"role", "user"}, {"content", run_.request.message}}});
  road_.previous_response_id = run_.request.previous_response_id;
  cancel_flag(*run_.state).store(false);
  // Stop (cancel_generation) ends the turn's request, its stream and its retry waits at once:
  // the run's stop token is registered with the chats in flight.

  for (std::uint64_t iteration = 0; iteration < run_.max_steps; ++iteration) {
    if (run_stopped(run_)) {
      logger()->info("[agent] cancelled by user at iteration {}", iteration);
      events_.error("Agent stopped by user");
      return answer("Agent stopped by user.");
    }
    events_.stream_start(iteration);
    road_.step_tools.clear();
    road_.step_outputs = json::array();
    road_.step_images.clear();
    road_.tools_called = false;
    ResponsesTurn turn;
    turn.client = &client;
    turn.url = run_.keys.xai_base_url + "/v1/responses";
    turn.api_key = run_.keys.xai_key;
    turn.body = xai_detail::request_text(run_, road_.input, road_.previous_response_id);
    turn.iteration = iteration;
    turn.events = &events_;
    turn.stop = run_.stop;
    turn.on_final_http_error = [this](const std::string& error) {
      if (road_.session_log) road_.session_log->log_error(error);
      auto entry = activity("api_error", first_chars(error, 200));
      entry.level = "error";
      entry.model = run_.request.model;
      log_activity(std::move(entry));
    };
    auto response = run_responses_turn(turn);
    if (!response && run_stopped(run_)) {
      logger()->info("[agent] cancelled by user at iteration {}", iteration);
      events_.error("Agent stopped by user");
      return answer("Agent stopped by user.");
    }
    if (!response) return std::unexpected(response.error());
    std::string text;
    const auto response_before = road_.last_response_id;
    complete_turn(*response, iteration, text);
    if (!road_.tools_called) {
      std::optional<std::string> continuation;
      if (run_.request.hooks && !run_.request.hooks->empty()) {
        continuation = evaluate_stop_hooks(*run_.request.hooks, run_.project, events_.sink());
      }
      if (!continuation) return close(true, text);
      logger()->info("Stop hook forcing continuation: {}...", first_chars(*continuation, 80));
      road_.input = json::array({{{"type", "function_call_output"},
                                  {"call_id", "hook-continue-" + base::uuid_v4_text()},
                                  {"output", *continuation}}});
      road_.last_response_id = response_before;
      if (!text.empty() && !road_.conversation.empty()) road_.conversation.pop_back();
      if (iteration + 1 == run_.max_steps) return close(false, text);
      continue;
    }
    road_.input = road_.step_outputs;
    if (!road_.step_images.empty()) road_.input.push_back(providers::responses_image_message(road_.step_images));
    run_trigger_hooks(hooks::HookTrigger::iteration_end, std::nullopt);
    inject_hook_feedback();
    if (road_.session_log) road_.session_log->advance_turn();
    if (iteration + 1 == run_.max_steps) return close(false, text);
  }
  return std::unexpected(std::string("Agent loop exited unexpectedly"));
}

}  // namespace

std::string next_run_label() { return "A-" + std::to_string(++run_counter); }

std::expected<AgentRunResponse, std::string> run_xai_road(RunContext& run) { return XaiRoad(run).run(); }

}  // namespace kestrune::commands::agent::session
