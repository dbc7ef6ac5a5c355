#include "commands/extensions/extension_agent_tools.h"

#include "commands/extensions/extension_runner.h"
#include "commands/extensions/manifest.h"
#include "tools/tool_arguments.h"

namespace kestrune::commands::agent::executor_tools {

std::string generate_extension_tool(const nlohmann::json& arguments, const tools::ExecutorContext&) {
  const auto manifest_json = tools::args::text(arguments, "manifest_json", "{}");
  auto created = extensions::create_extension(manifest_json);
  if (!created) return "Extension creation failed: " + created.error();
  return *created;
}

std::string extension_tool_call(std::string_view name, const nlohmann::json& arguments,
                                const tools::ExecutorContext&) {
  auto answer = extensions::execute_extension_tool(std::string(name), arguments);
  if (!answer) return "Extension tool error: " + answer.error();
  return *answer;
}

}  // namespace kestrune::commands::agent::executor_tools
