#include "commands/missions/architect.h"

#include <fstream>
#include <system_error>

#include "commands/agent/agent_loop/provider_schema.h"
#include "commands/agent/session/sandbox_runner.h"
#include "tools/agent_utilities.h"
#include "commands/missions/mission_core.h"

namespace kestrune::commands::missions {
namespace {

using nlohmann::json;

std::string text_or(const json& input, const char* key, std::string fallback) {
  if (input.is_object()) {
    auto found = input.find(key);
    if (found != input.end() && found->is_string()) return found->get<std::string>();
  }
  return fallback;
}

std::vector<std::string> text_list(const json& input, const char* key) {
  std::vector<std::string> out;
  if (!input.is_object()) return out;
  auto found = input.find(key);
  if (found == input.end() || !found->is_array()) return out;
  for (const auto& item : *found)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

json text_schema(const char* description) { return {{"type", "string"}, {"description", description}}; }
json list_schema() { return {{"type", "array"}, {"items", {{"type", "string"}}}}; }

}  // namespace

std::vector<json> mission_architect_tool_definitions(const std::string& provider) {
  using agent::agent_loop::tools_to_provider_schema;
  json depends = list_schema();
  depends["description"] = "IDs of tasks that must complete first. Empty array if none.";
  return {
      tools_to_provider_schema(provider, "read_file", "Read a file's contents.",
                               {{"path", text_schema("File path relative to project root")}}, {"path"}),
      tools_to_provider_schema(provider, "list_directory", "List files and dirs. Junk dirs auto-excluded.",
                               {{"path", text_schema("Directory path")},
                                {"recursive", {{"type", "boolean"}}},
                                {"pattern", text_schema("Glob filter")}},
                               {"path"}),
      tools_to_provider_schema(provider, "search_code", "Search for regex pattern in code files.",
                               {{"pattern", text_schema("Regex pattern")},
                                {"path", text_schema("Directory to search")},
                                {"extensions", list_schema()}},
                               {"pattern"}),
      tools_to_provider_schema(
          provider, "create_task",
          "Create a task in the mission plan. Call this multiple times to build the full task list. Set dependsOn to "
          "task IDs of tasks that must complete first.",
          {{"id", text_schema("Short unique ID, e.g. 'task-1', 'setup', 'api-routes'")},
           {"title", text_schema("Short task title")},
           {"instructions", text_schema("Detailed instructions for the worker agent (100-500 words)")},
           {"dependsOn", depends}},
          {"id", "title", "instructions", "dependsOn"}),
      tools_to_provider_schema(provider, "write_context",
                               "Write shared context that all worker agents will read. Include project-wide "
                               "decisions, conventions, and coordination notes.",
                               {{"content", text_schema("Markdown content with shared context for all workers")}},
                               {"content"}),
      tools_to_provider_schema(provider, "finalize_plan",
                               "Call this when you are done creating all tasks and writing context. This signals "
                               "that the plan is complete.",
                               {{"title", text_schema("Concise title for this mission (2-6 words)")},
                                {"summary", text_schema("Brief summary of the plan")}},
                               {"title", "summary"}),
  };
}

std::expected<std::string, std::string> MissionArchitectExecutor::call(const std::string& name, const json& input) {
  if (name == "create_task") {
    RemoteMissionTask task;
    task.id = text_or(input, "id", "task");
    task.title = text_or(input, "title", "Untitled");
    task.instructions = text_or(input, "instructions", "");
    task.depends_on = text_list(input, "dependsOn");
    task.status = "pending";
    // The id later names the task's note and log files: refused here, the plan gains nothing.
    if (!is_plain_component(task.id)) return std::unexpected(invalid_task_id(task.id));
    const std::string id = task.id, title = task.title;
    std::lock_guard guard(plan_.tasks_lock);
    for (auto& existing : plan_.tasks) {
      if (existing.id == id) {
        existing = std::move(task);
        return "Task '" + id + "' updated: " + title;
      }
    }
    plan_.tasks.push_back(std::move(task));
    return "Task '" + id + "' created: " + title;
  }
  if (name == "write_context") {
    const std::string content = text_or(input, "content", "");
    std::string root = context_.sandbox_path;
    while (!root.empty() && root.back() == '/') root.pop_back();
    std::ofstream out(root + "/.plan/context.md", std::ios::binary | std::ios::trunc);
    const bool opened = static_cast<bool>(out);
    const std::error_code cause(errno, std::generic_category());
    if (opened) out.write(content.data(), static_cast<std::streamsize>(content.size()));
    const bool written = opened && static_cast<bool>(out);
    if (!written && variant_ == ArchitectVariant::creation) {
      return std::unexpected("Failed to write context: " + (opened ? std::string("write error") : cause.message()));
    }
    {
      std::lock_guard guard(plan_.context_lock);
      plan_.context = content;
    }
    return variant_ == ArchitectVariant::creation ? "Context written successfully" : "Context updated";
  }
  if (name == "finalize_plan") {
    if (input.is_object() && input.contains("title") && input["title"].is_string()) {
      std::lock_guard guard(plan_.title_lock);
      plan_.title = input["title"].get<std::string>();
    }
    return variant_ == ArchitectVariant::creation ? "Plan finalized" : "Plan updated and finalized";
  }
  if (name == "read_file" || name == "list_directory" || name == "search_code") {
    const std::string arguments = input.dump(-1, ' ', false, json::error_handler_t::replace);
    return agent::utilities::cap_tool_output(agent::session::execute_tool_call(name, arguments, context_));
  }
  return std::unexpected("Unknown tool: " + name);
}

}  // namespace kestrune::commands::missions
