#pragma once
// The executor's branches whose output goes to the page rather than the model: "take_screenshot"
// ("agent-media-generated") and "render_visualization" ("agent-visualization").

#include <nlohmann/json.hpp>
#include <string>

#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

inline constexpr std::string_view kVisualizationEvent = "agent-visualization";

std::string take_screenshot_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string render_visualization_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools
