#include "tool_text_gen/tool_calls.h"

#include <atomic>
#include <chrono>

namespace text_gen {
namespace {

std::string text_at(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Nanoseconds since the epoch, never the same twice in this process: two calls in one clock
// tick would otherwise share an id, and a reply naming a call by id would be ambiguous.
std::uint64_t unique_nanoseconds() {
  static std::atomic<std::uint64_t> last{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto count = now.count() < 0 ? 0 : static_cast<std::uint64_t>(
                                                std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  std::uint64_t previous = last.load();
  std::uint64_t next = 0;
  do {
    next = std::max(count, previous + 1);
  } while (!last.compare_exchange_weak(previous, next));
  return next;
}

std::vector<ToolCall> function_calls(const nlohmann::json& parts, std::string_view prefix) {
  std::vector<ToolCall> calls;
  if (!parts.is_array()) return calls;
  for (const auto& part : parts) {
    if (!part.is_object() || !part.contains("functionCall")) continue;
    const auto& call = part["functionCall"];
    ToolCall record;
    record.id = std::string(prefix) + std::to_string(unique_nanoseconds());
    record.name = text_at(call, "name");
    record.arguments = call.is_object() && call.contains("args") ? call["args"].dump() : "null";
    calls.push_back(std::move(record));
  }
  return calls;
}

}  // namespace

std::vector<ToolCall> tool_calls_from_anthropic(const nlohmann::json& content) {
  std::vector<ToolCall> calls;
  if (!content.is_array()) return calls;
  for (const auto& block : content) {
    if (!block.is_object() || text_at(block, "type") != "tool_use") continue;
    calls.push_back({text_at(block, "id"), text_at(block, "name"),
                     block.contains("input") ? block["input"].dump() : std::string("null")});
  }
  return calls;
}

std::vector<ToolCall> tool_calls_from_gemini(const nlohmann::json& parts) { return function_calls(parts, "gemini_"); }
std::vector<ToolCall> tool_calls_from_vertex(const nlohmann::json& parts) { return function_calls(parts, "vertex_"); }

std::vector<ToolCall> tool_calls_from_openai(const nlohmann::json& tool_calls) {
  std::vector<ToolCall> calls;
  if (!tool_calls.is_array()) return calls;
  for (const auto& element : tool_calls) {
    ToolCall record;
    record.id = text_at(element, "id");
    const nlohmann::json function = element.is_object() && element.contains("function") ? element["function"]
                                                                                          : nlohmann::json();
    record.name = text_at(function, "name");
    const bool text_arguments = function.is_object() && function.contains("arguments") && function["arguments"].is_string();
    record.arguments = text_arguments ? function["arguments"].get<std::string>() : "{}";
    calls.push_back(std::move(record));
  }
  return calls;
}

nlohmann::json tool_calls_to_openai(const std::vector<ToolCall>& calls) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& call : calls)
    out.push_back({{"id", call.id}, {"type", "function"}, {"function", {{"name", call.name}, {"arguments", call.arguments}}}});
  return out;
}

}  // namespace text_gen
