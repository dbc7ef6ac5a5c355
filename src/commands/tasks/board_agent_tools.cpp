#include "commands/tasks/board_agent_tools.h"

#include "commands/tasks/board.h"

namespace kestrune::commands::tasks {
namespace {

std::string answered(const std::expected<std::string, std::string>& answer) {
  return answer ? *answer : "Error: " + answer.error();
}

}  // namespace

std::string task_list_tool(const nlohmann::json&, const agent::tools::ExecutorContext& context) {
  return answered(task_list(context.sandbox_path));
}
std::string task_get_tool(const nlohmann::json& arguments, const agent::tools::ExecutorContext& context) {
  return answered(task_get(arguments, context.sandbox_path));
}
std::string task_create_tool(const nlohmann::json& arguments, const agent::tools::ExecutorContext& context) {
  return answered(task_create(arguments, context.sandbox_path));
}
std::string task_update_tool(const nlohmann::json& arguments, const agent::tools::ExecutorContext& context) {
  return answered(task_update(arguments, context.sandbox_path));
}
std::string task_add_note_tool(const nlohmann::json& arguments, const agent::tools::ExecutorContext& context) {
  return answered(task_add_note(arguments, context.sandbox_path));
}

}  // namespace kestrune::commands::tasks
