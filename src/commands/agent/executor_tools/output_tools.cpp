#include "commands/agent/executor_tools/output_tools.h"

#include "tools/media_generated.h"
#include "tools/tool_arguments.h"
#include "commands/hooks/screenshots.h"
#include "providers/provider_settings.h"
#include "records/records.h"
#include "shell/app_handle.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace args = tools::args;

template <class Payload>
void emit(const tools::ExecutorContext& context, const shell::PageEvent<Payload>& event, const Payload& payload) {
  if (context.app) shell::emit(*context.app, event, payload);
}

nlohmann::json copied(const nlohmann::json& arguments, std::string_view key) { return args::value(arguments, key); }

}  // namespace

std::string take_screenshot_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  const auto url = args::optional_text(arguments, "url");
  const auto delay = args::optional_count(arguments, "delay_ms");
  auto shot = hooks::take_web_screenshot(context.sandbox_path, url, delay,
                                         providers::provider_settings().allow_local_addresses);
  if (!shot) return "Screenshot failed: " + shot.error();
  support::MediaGenerated media{context.tool_call_id, "image", std::move(shot->base64), "png",
                                url.value_or("Desktop screenshot"), std::nullopt};
  emit(context, support::kMediaGenerated, media);
  return "Screenshot captured successfully.";
}

std::string render_visualization_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  const auto type = args::text(arguments, "type", "line");
  const auto title = args::text(arguments, "title", "Chart");
  emit(context, kVisualization,
       Visualization{type, title, copied(arguments, "data"), copied(arguments, "x_key"), copied(arguments, "y_keys"),
                     copied(arguments, "colors"), context.tool_call_id});
  return "Visualization rendered: " + title + " (" + type + " chart)";
}

}  // namespace kestrune::commands::agent::executor_tools
