/*
 * Runs a single node: execute_workflow_node chooses a function by the node's type, and that
 * function turns settings and input into an output or an error text. Settings are read through
 * settings_of and the helpers after it, which replace missing or mistyped values with defaults.
 * Conditions and reviews name a "port" in their output, and loops carry their counter in it. Human
 * review is the one kind that blocks its thread and uses the shared WorkflowRunState; the others
 * work only from their arguments.
 */
#include "commands/workflow/workflow_nodes.h"

#include <re2/re2.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <variant>

#include "base/logger.h"
#include "commands/workflow/workflow_events.h"
#include "records/records.h"

namespace kestrune::commands::workflow {

using nlohmann::json;

namespace {

// Waiting "without limit": long enough for any review, short enough for the clock's arithmetic.
constexpr std::chrono::hours kNoTimeout{24 * 365 * 10};

// The logger is made on first use, and the language guarantees a single initialization even when
// several node tasks get here together.
auto& log() {
  static auto logger = base::logger_for("kestrune_lib::commands::workflow");
  return logger;
}

// The node's settings: none when `config` is not a non-empty object with "data"; a "data" that is
// not an object counts as settings that all take their defaults.
std::optional<json> settings_of(const WorkflowNode& node) {
  if (!node.config.is_object() || node.config.empty()) return std::nullopt;
  auto data = node.config.find("data");
  if (data == node.config.end()) return std::nullopt;
  return data->is_object() ? *data : json::object();
}

// A value of the wrong type is treated like a missing one: a number under the key gives the
// fallback, not its digits.
std::string text_setting(const json& data, const char* key, std::string_view fallback) {
  auto found = data.find(key);
  if (found != data.end() && found->is_string()) return found->get<std::string>();
  return std::string(fallback);
}

std::uint64_t count_setting(const json& data, const char* key, std::uint64_t fallback) {
  auto found = data.find(key);
  if (found == data.end()) return fallback;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  // A JSON integer built from a signed value is not reported as unsigned even when it is positive,
  // so it is checked separately. 3 is accepted; -1, 2.5 and "3" give the fallback.
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::uint64_t>();
  return fallback;
}

// A string is used without its quotes and anything else as JSON text, so a pattern or template
// sees ok rather than "ok".
std::string input_text(const json& input) {
  if (input.is_string()) return input.get<std::string>();
  return records::to_text(input);
}

// The result points into the input, so it must not be used after the input is gone. Null means
// that the path leads nowhere.
const json* target_of(const json& input, const std::string& path) {
  try {
    const json::json_pointer pointer(json_path_to_pointer(path));
    if (!input.contains(pointer)) return nullptr;
    return &input.at(pointer);
  } catch (const json::exception&) {
    return nullptr;  // a pointer that does not parse addresses nothing
  }
}

// A missing or non-numeric value counts as 0. In a condition, "gt" with the value "-1" is
// therefore true for a path that does not exist, as 0 > -1.
double as_number(const json* value) {
  return value && value->is_number() ? value->get<double>() : 0.0;
}

// A decimal floating-point number, or 0 when the text is not one.
double parse_decimal(std::string_view text) {
  // from_chars does not accept a leading plus sign, so one is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be a number: "12px" and " 12" both give 0, as does a value out of range.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0.0;
  return value;
}

// Removes all quotes at both ends, which lets the JSON text of a string be compared with a plain
// setting. A text of nothing but quotes becomes empty.
std::string trim_quotes(std::string text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == '"') ++begin;
  while (end > begin && text[end - 1] == '"') --end;
  return text.substr(begin, end - begin);
}

// Only strings are searched; an array holding the value does not count. An empty value is found in
// any string.
bool contains_value(const json* target, const std::string& value) {
  return target && target->is_string() && target->get_ref<const std::string&>().find(value) != std::string::npos;
}

// The pattern compiled with the flags' i (case folding); the compiler's text when it fails.
std::expected<bool, std::string> regex_matches(const json& data, const std::string& text) {
  const std::string flags = text_setting(data, "flags", "");
  std::string pattern = text_setting(data, "pattern", "");
  // Of the flags only i has an effect, passed to RE2 as an inline prefix; other letters are
  // ignored.
  if (flags.find('i') != std::string::npos) pattern = "(?i)" + pattern;
  RE2::Options options;
  // RE2 would otherwise log a bad pattern itself; here the error goes back to the caller, who
  // decides what it means.
  options.set_log_errors(false);
  const RE2 re(pattern, options);
  if (!re.ok()) return std::unexpected(re.error());
  // A match anywhere in the text is enough, so a pattern that must cover the whole input needs its
  // own anchors.
  return RE2::PartialMatch(text, re);
}

// Tests the input and passes it on unchanged under "input", with the verdict both as the text
// "port" and as the boolean "result". A false verdict is still a success; only missing settings or
// a bad pattern fail the node.
std::expected<json, std::string> run_condition(const WorkflowNode& node, const json& input) {
  auto data = settings_of(node);
  if (!data) return std::unexpected(std::string("Missing condition config"));
  const std::string mode = text_setting(*data, "mode", "regex");
  // Stays false for a mode or operator that none of the branches below knows, so a misspelled one
  // takes the "false" port without an error.
  bool result = false;
  if (mode == "regex") {
    auto matched = regex_matches(*data, input_text(input));
    if (!matched) return std::unexpected("Invalid regex: " + matched.error());
    result = *matched;
  } else if (mode == "json_path") {
    const json* target = target_of(input, text_setting(*data, "jsonPath", ""));
    const std::string op = text_setting(*data, "operator", "exists");
    const std::string value = text_setting(*data, "value", "");
    if (op == "eq") {
      // The comparison is between texts: the number 5 and the string "5" both equal the setting 5,
      // once the string's quotes are trimmed.
      result = target && trim_quotes(records::to_text(*target)) == value;
    } else if (op == "neq") {
      // A path that leads nowhere counts as not equal.
      result = !target || trim_quotes(records::to_text(*target)) != value;
    } else if (op == "gt") {
      result = as_number(target) > parse_decimal(value);
    } else if (op == "lt") {
      result = as_number(target) < parse_decimal(value);
    } else if (op == "exists") {
      result = target != nullptr;
    } else if (op == "contains") {
      result = contains_value(target, value);
    }
  } else if (mode == "llm") {
    // "llmPrompt" waits for a provider to ask.
    log()->warn("LLM condition mode not yet connected to provider");
  }
  return json{{"input", input}, {"port", result ? "true" : "false"}, {"result", result}};
}

// Decides whether a loop ends, with the same settings as a condition but its own rules: the
// operator defaults to "gte", and a bad pattern counts as no match, so the loop goes on until its
// iteration limit instead of failing.
bool loop_exit(const json& data, const json& input) {
  const std::string mode = text_setting(data, "mode", "json_path");
  if (mode == "llm") {
    log()->info("Loop LLM condition evaluation not yet implemented, continuing loop");
    return false;
  }
  if (mode == "regex") {
    auto matched = regex_matches(data, input_text(input));
    return matched && *matched;
  }
  if (mode != "json_path") return false;
  const json* target = target_of(input, text_setting(data, "jsonPath", ""));
  const std::string op = text_setting(data, "operator", "gte");
  if (!target) return op == "exists";
  const double n = as_number(target);
  const double v = parse_decimal(text_setting(data, "value", ""));
  // Equality is numeric here, unlike in run_condition: 3 equals the setting "3.0", which the text
  // comparison there would keep apart.
  const double epsilon = std::numeric_limits<double>::epsilon();
  if (op == "eq") return std::abs(n - v) < epsilon;
  if (op == "neq") return std::abs(n - v) >= epsilon;
  if (op == "gt") return n > v;
  if (op == "lt") return n < v;
  if (op == "gte") return n >= v;
  if (op == "exists") return true;
  if (op == "contains") return contains_value(target, text_setting(data, "value", ""));
  return false;
}

std::expected<json, std::string> run_tool_call(const WorkflowNode& node) {
  auto data = settings_of(node);
  if (!data) return std::unexpected(std::string("Missing toolCall config"));
  // Its "args" are not looked at: no tool is dispatched yet.
  const std::string tool = text_setting(*data, "toolName", "");
  log()->info("Workflow tool call: {}", tool);
  return json{{"message", "Tool dispatch will be connected in Phase 3"}, {"status", "not_connected"}, {"tool", tool}};
}

std::expected<json, std::string> run_agent_step(const WorkflowNode& node, const json& input,
                                                const ProfileMap& profiles) {
  auto data = settings_of(node);
  if (!data) return std::unexpected(std::string("Missing agentStep config"));
  const std::string profile_id = text_setting(*data, "profileId", "");
  const std::string prompt = text_setting(*data, "prompt", "");
  // An empty id is not looked up. An id without a loaded profile is no error either; the output
  // says "not_found" as its model.
  auto found = profile_id.empty() ? profiles.end() : profiles.find(profile_id);
  const bool known = found != profiles.end();
  // Only the length of the prompt is logged, which keeps its text out of the log.
  log()->info("Workflow agent step: profile={}, model={}, prompt_len={}", profile_id,
              known ? found->second.model : std::string("none"), prompt.size());
  return json{{"input", input},
              {"message", "Agent execution will be connected when trellion-agent is linked"},
              {"model", known ? found->second.model : std::string("not_found")},
              {"profile", profile_id},
              {"prompt", prompt},
              {"status", "not_connected"}};
}

// Opens a review, announces it and blocks until an answer, a close or the time limit. The answer
// arrives through the registry from another thread, so no lock may be held while waiting.
std::expected<json, std::string> run_human_review(const WorkflowNode& node, const json& input,
                                                  const std::shared_ptr<shell::AppHandle>& app,
                                                  WorkflowRunState& runs, const std::string& run_id) {
  auto data = settings_of(node);
  if (!data) return std::unexpected(std::string("Missing humanReview config"));
  const std::string prompt = text_setting(*data, "prompt", "Review required");
  const std::uint64_t timeout = count_setting(*data, "timeout", 0);
  const std::string default_action = text_setting(*data, "defaultAction", "approve");

  // The reply slot is registered before the pause is announced. In the other order, the page could
  // answer before there was a slot to receive it.
  auto [responder, receiver] = state::make_one_shot<std::string>();
  state::Responder<std::string> replaced;
  {
    std::unique_lock lock(runs.review_mutex);
    // One slot exists for each run and node. Indexing creates an empty one when none exists;
    // otherwise the earlier responder is moved out and replaced.
    auto& slot = runs.reviews[{run_id, node.id}];
    replaced = std::move(slot);
    slot = std::move(responder);
  }
  // The earlier responder is closed after the lock is released, so whoever it wakes does not run
  // into the held mutex.
  replaced.close();
  emit_workflow_event(app, node_paused_event(run_id, node.id, prompt));

  // The timeout is in milliseconds, and 0 means the ten-year limit of 315,360,000,000 ms. Larger
  // values are cut to that limit, since a huge unsigned count would not fit the signed duration.
  const auto limit = timeout > 0 ? std::chrono::milliseconds(std::min<std::uint64_t>(
                                       timeout, std::chrono::duration_cast<std::chrono::milliseconds>(kNoTimeout).count()))
                                 : std::chrono::duration_cast<std::chrono::milliseconds>(kNoTimeout);
  auto reply = receiver.wait_for(limit);
  std::string action;
  if (auto* given = std::get_if<std::string>(&reply)) {
    action = std::move(*given);
  } else if (std::holds_alternative<state::Closed>(reply) && is_cancelled(runs, run_id)) {
    // A cancel closed the review: the run stops here rather than acting for the reviewer.
    return std::unexpected(std::string(kCancelled));
  } else {
    // Reached on a timeout, and on a close that no cancel explains. With the default setting, an
    // unanswered review is therefore approved.
    action = default_action;
  }
  // Only the exact text "approve" approves; any other action, even "Approve", takes the "rejected"
  // port and is still passed on in "action".
  const bool approved = action == "approve";
  return json{{"action", action}, {"input", input}, {"port", approved ? "approved" : "rejected"}};
}

}  // namespace

// Drops leading dollar signs and turns each dot into a slash: "$.items.0.name" becomes
// "/items/0/name", where 0 is an array index. A path without a leading dot, such as "a.b", gets
// its first slash added. Since every dot separates, a key that itself contains a dot cannot be
// reached.
std::string json_path_to_pointer(std::string_view path) {
  while (!path.empty() && path.front() == '$') path.remove_prefix(1);
  std::string pointer(path);
  for (char& c : pointer)
    if (c == '.') c = '/';
  if (!pointer.starts_with('/')) pointer.insert(pointer.begin(), '/');
  return pointer;
}

// Fills the template with the input's text. The output is a string even when the input was an
// object, so later nodes see its JSON text. Without settings or an expression the template is just
// the marker, and the text passes through alone.
json interpolate_input(const WorkflowNode& node, const json& input) {
  std::string templ = "{input}";
  if (auto data = settings_of(node)) templ = text_setting(*data, "expression", "{input}");
  const std::string text = input_text(input);
  constexpr std::string_view kMarker = "{input}";
  std::string out;
  std::size_t at = 0;
  // The search goes on in the template after each marker and never in the inserted text, so an
  // input that itself contains "{input}" is not expanded again.
  for (auto found = templ.find(kMarker); found != std::string::npos; found = templ.find(kMarker, at)) {
    out.append(templ, at, found - at);
    out += text;
    at = found + kMarker.size();
  }
  out.append(templ, at);
  return json(std::move(out));
}

// Handles one pass of a loop. The node keeps no counter between passes: the count travels in
// "__loop_iteration" at the top level of the input and starts at 0 when it is missing there.
std::expected<json, std::string> run_loop_node(const WorkflowNode& node, const json& input) {
  auto data = settings_of(node);
  if (!data) return std::unexpected(std::string("Missing loop config"));
  const std::uint64_t max = count_setting(*data, "maxIterations", 5);
  std::uint64_t iteration = 0;
  if (input.is_object()) iteration = count_setting(input, "__loop_iteration", 0);
  // The limit is tested before the exit condition. With the default of 5, counts 0 to 4 evaluate
  // the condition and pass on 1 to 5; a count of 5 ends the loop and stays 5. A limit of 0 ends it
  // on the first pass.
  if (iteration >= max) {
    log()->info("Loop node {} hit max iterations ({})", node.id, max);
    return json{{"__loop_exit", true}, {"__loop_iteration", iteration}, {"data", input}};
  }
  const bool exit = loop_exit(*data, input);
  return json{{"__loop_exit", exit}, {"__loop_iteration", iteration + 1}, {"data", input}};
}

// Chooses by the exact type text. Input, output and aggregator nodes return their input as it is,
// tool calls run without it, and a type not listed here is an error that names it.
std::expected<json, std::string> execute_workflow_node(const json& input, const std::shared_ptr<shell::AppHandle>& app,
                                                       WorkflowRunState& runs, const WorkflowNode& node,
                                                       const ProfileMap& profiles, const std::string& run_id) {
  const std::string& type = node.type;
  if (type == "input" || type == "output" || type == "aggregator") return input;
  if (type == "condition") return run_condition(node, input);
  if (type == "transform") return interpolate_input(node, input);
  if (type == "loop") return run_loop_node(node, input);
  if (type == "toolCall") return run_tool_call(node);
  if (type == "agentStep") return run_agent_step(node, input, profiles);
  if (type == "humanReview") return run_human_review(node, input, app, runs, run_id);
  if (type == "subWorkflow") return std::unexpected(std::string("SubWorkflow execution not yet implemented"));
  return std::unexpected("Unknown node type: " + type);
}

}  // namespace kestrune::commands::workflow
