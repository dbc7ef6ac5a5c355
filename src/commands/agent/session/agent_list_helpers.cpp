#include "commands/agent/session/agent_list_helpers.h"

#include "tools/agent_utilities.h"

namespace kestrune::commands::agent::session {
namespace {

using nlohmann::json;

bool typed(const json& item, std::string_view type) {
  if (!item.is_object()) return false;
  auto found = item.find("type");
  return found != item.end() && found->is_string() && found->get<std::string>() == type;
}

std::string text_or(const json& item, const char* key, std::string fallback) {
  auto found = item.find(key);
  return found != item.end() && found->is_string() ? found->get<std::string>() : fallback;
}

}  // namespace

std::vector<json> non_function_tools(std::span<const json> tools) {
  std::vector<json> out;
  for (const auto& tool : tools) {
    if (!typed(tool, "function")) out.push_back(tool);
  }
  return out;
}

std::optional<FunctionToolSpec> function_tool_declaration(const json& tool) {
  if (!typed(tool, "function")) return std::nullopt;
  auto name = tool.find("name");
  if (name == tool.end() || !name->is_string()) return std::nullopt;
  auto parameters = tool.find("parameters");
  return FunctionToolSpec{name->get<std::string>(), text_or(tool, "description", ""),
                          parameters != tool.end() ? *parameters : json::object()};
}

std::vector<FunctionToolSpec> function_tool_declarations(std::span<const json> tools) {
  std::vector<FunctionToolSpec> out;
  for (const auto& tool : tools)
    if (auto spec = function_tool_declaration(tool)) out.push_back(std::move(*spec));
  return out;
}

std::vector<FunctionCallItem> response_function_calls(std::span<const json> output) {
  std::vector<FunctionCallItem> out;
  for (const auto& item : output) {
    if (!typed(item, "function_call")) continue;
    out.push_back({text_or(item, "call_id", ""), text_or(item, "name", ""),
                   utilities::decode_tool_arguments(text_or(item, "arguments", "{}"))});
  }
  return out;
}

std::vector<std::string> function_call_names(std::span<const FunctionCallItem> calls) {
  std::vector<std::string> out;
  for (const auto& call : calls) out.push_back(call.name);
  return out;
}

std::vector<const hooks::AgentHook*> stop_hooks(std::span<const hooks::AgentHook> hooks) {
  std::vector<const hooks::AgentHook*> out;
  for (const auto& hook : hooks) {
    if (hook.enabled && hook.trigger == hooks::HookTrigger::stop) out.push_back(&hook);
  }
  return out;
}

}  // namespace kestrune::commands::agent::session
