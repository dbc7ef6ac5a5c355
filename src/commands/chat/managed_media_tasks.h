#pragma once
// The background tasks that generate a managed-mode image or video after the model was told it
// is queued: one service call, then a tool-log entry, a usage row and one event per item.

#include <cstdint>
#include <string>

#include "shell/app_handle.h"
#include "trellion/sdk/client.h"
#include "trellion/sdk/image.h"
#include "trellion/sdk/video.h"

namespace kestrune::commands::chat {

// Run the generation to its end on the calling thread (the tools spawn them detached).
void run_managed_image_task(const ::trellion::sdk::TrellionClient& client,
                            const ::trellion::sdk::ServiceImageRequest& request, const std::string& prompt,
                            shell::AppHandle& app);
void run_managed_video_task(const ::trellion::sdk::TrellionClient& client,
                            const ::trellion::sdk::ServiceVideoRequest& request, const std::string& prompt,
                            std::uint32_t duration_seconds, shell::AppHandle& app);

// The service's cost unit in dollars: ticks ÷ 1e10.
double ticks_to_dollars(std::int64_t ticks);

}  // namespace kestrune::commands::chat
