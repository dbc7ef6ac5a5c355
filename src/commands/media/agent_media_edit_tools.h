#pragma once
// edit_image and edit_video: a file of the project edited by a prompt, waited for within the
// call. Both files must lie in the project and match no protected pattern, since they leave the
// machine.

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

// The video edit job is polled `polls` times, `pause` before each poll (ten minutes in all).
struct VideoEditPolling {
  unsigned polls = 60;
  std::chrono::milliseconds pause{10'000};
};
void set_video_edit_polling(VideoEditPolling polling);

std::string edit_image_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string edit_video_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools
