#pragma once
// The router's media handlers: generate_image and generate_video answer at once and leave the
// work to a detached job (events, usage row, gallery; a failure only reaches the log and the
// activity journal); generate_tts_audio waits for its audio and stores it in the gallery.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commands/media/agent_media_route.h"
#include "tools/router.h"

namespace kestrune::commands::agent::executor_tools {

std::string generate_image_handler(std::string_view name, const nlohmann::json& arguments,
                                   const tools::ToolCallContext& context);
std::string generate_video_handler(std::string_view name, const nlohmann::json& arguments,
                                   const tools::ToolCallContext& context);
std::string generate_tts_audio_handler(std::string_view name, const nlohmann::json& arguments,
                                       const tools::ToolCallContext& context);

// The closest allowed duration of a video provider; on a tie the shorter one.
std::uint8_t snap_video_duration(std::string_view provider, std::uint8_t seconds);

}  // namespace kestrune::commands::agent::executor_tools
