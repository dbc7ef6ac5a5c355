#pragma once
// The background tasks that generate a direct-route image or video with the user's own keys after
// the model was told it is queued: one toolkit call, then the tool-log entry, the usage row, the
// Vertex usage report when the call was billed through managed mode, and one event per item.

#include <cstdint>
#include <optional>
#include <string>

#include "commands/billing/vertex_report.h"
#include "shell/app_handle.h"
#include "tool_image_gen/types.h"
#include "tool_video_gen/video_gen.h"

namespace kestrune::commands::chat {

// Run the generation to its end on the calling thread (the tools spawn them detached).
void run_direct_image_task(const image_gen::ImageGenInput& input, const std::string& provider_name,
                           const std::string& prompt, const std::optional<billing::BillingCredentials>& billing,
                           shell::AppHandle& app);
void run_direct_video_task(const video_gen::VideoGenInput& input, const std::string& provider_name,
                           const std::string& prompt, const std::optional<billing::BillingCredentials>& billing,
                           std::uint8_t duration_seconds, shell::AppHandle& app);

}  // namespace kestrune::commands::chat
