#include "commands/agent/executor_tools/extension_tools.h"

#include <mutex>
#include <shared_mutex>

#include "commands/agent/executor_tools/extension_manifest.h"
#include "commands/agent/tools/executor.h"
#include "commands/agent/tools/tool_arguments.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

struct RunnerSlot {
  std::shared_mutex mutex;
  ExtensionToolRunner runner;
};
RunnerSlot& runner_slot() {
  static RunnerSlot slot;
  return slot;
}

}  // namespace

void set_extension_tool_runner(ExtensionToolRunner runner) {
  auto& slot = runner_slot();
  std::unique_lock lock(slot.mutex);
  slot.runner = std::move(runner);
}

std::string generate_extension_tool(const nlohmann::json& arguments, const tools::ExecutorContext&) {
  const auto manifest_json = tools::args::text(arguments, "manifest_json", "{}");
  auto created = create_extension(manifest_json);
  if (!created) return "Extension creation failed: " + created.error();
  return *created;
}

std::string extension_tool_call(std::string_view name, const nlohmann::json& arguments,
                                const tools::ExecutorContext&) {
  ExtensionToolRunner runner;
  {
    auto& slot = runner_slot();
    std::shared_lock lock(slot.mutex);
    runner = slot.runner;
  }
  if (!runner) return tools::unknown_tool_text(name);
  auto answer = runner(std::string(name), arguments);
  if (!answer) return "Extension tool error: " + answer.error();
  return *answer;
}

}  // namespace kestrune::commands::agent::executor_tools
