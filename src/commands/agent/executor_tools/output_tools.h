#pragma once
// The executor's branches whose output goes to the page rather than the model: "take_screenshot"
// ("agent-media-generated") and "render_visualization" ("agent-visualization").

#include <nlohmann/json.hpp>
#include <string>

#include "tools/tool_call_context.h"
#include "shell/event.h"

namespace kestrune::commands::agent::executor_tools {

// "agent-visualization": a chart for the page; the chart's own parts are passed on as the model
// gave them.
struct Visualization {
  std::string viz_type;
  std::string title;
  nlohmann::json data;
  nlohmann::json x_key;
  nlohmann::json y_keys;
  nlohmann::json colors;
  std::string call_id;
};
inline auto describe(records::For<Visualization> r) {
  using V = Visualization;
  return r.record("AgentVisualization", r.required("vizType", &V::viz_type), r.required("title", &V::title),
                  r.required("data", &V::data), r.required("xKey", &V::x_key), r.required("yKeys", &V::y_keys),
                  r.required("colors", &V::colors), r.required("callId", &V::call_id));
}
inline constexpr std::string_view kVisualizationEvent = "agent-visualization";
inline constexpr shell::PageEvent<Visualization> kVisualization{kVisualizationEvent};

std::string take_screenshot_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string render_visualization_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools
