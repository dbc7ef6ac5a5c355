#pragma once
// "assemble_video": gallery images and clips, in order, over an optional gallery audio track,
// rendered into one new gallery video by the video editor's render job. Answers one line of text.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "tools/router.h"

namespace kestrune::commands::agent::executor_tools {

// The audio file's length in seconds by ffprobe; nothing when it cannot be had.
using AudioSeconds = std::optional<double> (*)(const std::string& audio_path);
std::optional<double> probe_audio_seconds(const std::string& audio_path);

std::string assemble_video(const nlohmann::json& arguments, shell::AppHandle& app,
                           AudioSeconds audio_seconds = &probe_audio_seconds);

std::string assemble_video_handler(std::string_view name, const nlohmann::json& arguments,
                                   const tools::ToolCallContext& context);

}  // namespace kestrune::commands::agent::executor_tools
