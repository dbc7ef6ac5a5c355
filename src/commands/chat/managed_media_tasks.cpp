#include "commands/chat/managed_media_tasks.h"

#include <chrono>

#include "base/logger.h"
#include "commands/chat/media_task_steps.h"

namespace kestrune::commands::chat {
namespace {

namespace sdk = ::trellion::sdk;

void log_failure(std::string_view tool, std::string model, std::string_view prompt, const std::string& error,
                 std::uint64_t duration_ms, shell::AppHandle& app) {
  base::logger_for("kestrune_lib::commands::chat")->error("[chat] trellion {} failed: {}", tool, error);
  log_media_task_failure(media_task_entry(tool, "trellion", std::move(model), prompt, duration_ms), error, app);
}

}  // namespace

double ticks_to_dollars(std::int64_t ticks) { return static_cast<double>(ticks) / 10'000'000'000.0; }

void run_managed_image_task(const sdk::TrellionClient& client, const sdk::ServiceImageRequest& request,
                            const std::string& prompt, shell::AppHandle& app) {
  const auto start = std::chrono::steady_clock::now();
  auto reply = sdk::generate_image(client, request);
  const std::uint64_t duration = elapsed_since(start);
  if (!reply) {
    log_failure("generate_image", request.model, prompt, reply.error().text(), duration, app);
    return;
  }
  const auto count = static_cast<std::uint32_t>(reply->images.size());
  auto entry = media_task_entry("generate_image", "trellion", reply->model, prompt, duration);
  entry.status = "ok";
  entry.output_summary = std::to_string(count) + " image(s)";
  entry.images_count = count;
  entry.cost = ticks_to_dollars(reply->cost_ticks);
  tool_log::log_tool_use(std::move(entry), app);
  store_media_usage(reply->model, "image", count, 0, reply->cost_ticks);
  for (const auto& image : reply->images) emit_media_item("image", image.base64, image.format, prompt, std::nullopt, reply->model, app);
}

void run_managed_video_task(const sdk::TrellionClient& client, const sdk::ServiceVideoRequest& request,
                            const std::string& prompt, std::uint32_t duration_seconds, shell::AppHandle& app) {
  const auto start = std::chrono::steady_clock::now();
  auto reply = sdk::generate_video(client, request);
  const std::uint64_t duration = elapsed_since(start);
  if (!reply) {
    // Unlike a silent drop, the failed video leaves its trace in the tool log like an image does.
    log_failure("generate_video", request.model, prompt, reply.error().text(), duration, app);
    return;
  }
  const auto count = static_cast<std::uint32_t>(reply->videos.size());
  auto entry = media_task_entry("generate_video", "trellion", reply->model, prompt, duration);
  entry.status = "ok";
  entry.output_summary = std::to_string(count) + " video(s)";
  entry.video_seconds = duration_seconds;
  entry.cost = ticks_to_dollars(reply->cost_ticks);
  tool_log::log_tool_use(std::move(entry), app);
  store_media_usage(reply->model, "video", 0, duration_seconds, reply->cost_ticks);
  for (const auto& video : reply->videos) emit_media_item("video", video.base64, video.format, prompt, std::nullopt, reply->model, app);
}

}  // namespace kestrune::commands::chat
