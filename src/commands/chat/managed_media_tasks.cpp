#include "commands/chat/managed_media_tasks.h"

#include <chrono>

#include "base/logger.h"
#include "commands/chat/chat_media_event.h"
#include "commands/tool_log/tool_log_writer.h"
#include "commands/usage/iso_time.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"

namespace kestrune::commands::chat {
namespace {

namespace sdk = ::trellion::sdk;

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<std::uint64_t>(std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

tool_log::ToolLogEntry task_entry(std::string_view tool, std::string model, std::string_view prompt,
                                  std::uint64_t duration_ms) {
  tool_log::ToolLogEntry entry;
  entry.ts = usage::now_iso8601();
  entry.tool = std::string(tool);
  entry.source = "chat";
  entry.provider = "trellion";
  entry.model = std::move(model);
  entry.input_summary = tool_log::truncate_middle(prompt, 300);
  entry.duration_ms = duration_ms;
  return entry;
}

void log_failure(std::string_view tool, std::string model, std::string_view prompt, const std::string& error,
                 std::uint64_t duration_ms, shell::AppHandle& app) {
  base::logger_for("kestrune_lib::commands::chat")
      ->error("[chat] trellion {} failed: {}", tool, error);
  auto entry = task_entry(tool, std::move(model), prompt, duration_ms);
  entry.status = "error";
  entry.error = tool_log::truncate_middle(error, 500);
  tool_log::log_tool_use(std::move(entry), app);
}

void store_usage(std::string model, std::string_view source, std::uint32_t images, std::uint32_t video_seconds,
                 std::int64_t ticks) {
  usage::UsageRecord record;
  record.ts = usage::now_iso8601();
  record.model = std::move(model);
  record.source = std::string(source);
  record.images_generated = images;
  record.video_seconds = video_seconds;
  record.cost_ticks = ticks;
  usage::record_usage_event("", usage::priced(record));
}

void emit_item(std::string_view media_type, const std::string& base64, const std::string& format,
               const std::string& prompt, const std::string& model, shell::AppHandle& app) {
  ChatMediaGenerated payload{std::string(media_type), base64, format, prompt, std::nullopt, model};
  app.emit(kChatMediaGeneratedEvent, records::to_text(payload));
}

}  // namespace

double ticks_to_dollars(std::int64_t ticks) { return static_cast<double>(ticks) / 10'000'000'000.0; }

void run_managed_image_task(const sdk::TrellionClient& client, const sdk::ServiceImageRequest& request,
                            const std::string& prompt, shell::AppHandle& app) {
  const auto start = std::chrono::steady_clock::now();
  auto reply = sdk::generate_image(client, request);
  const std::uint64_t duration = elapsed_ms(start);
  if (!reply) {
    log_failure("generate_image", request.model, prompt, reply.error().text(), duration, app);
    return;
  }
  const auto count = static_cast<std::uint32_t>(reply->images.size());
  auto entry = task_entry("generate_image", reply->model, prompt, duration);
  entry.status = "ok";
  entry.output_summary = std::to_string(count) + " image(s)";
  entry.images_count = count;
  entry.cost = ticks_to_dollars(reply->cost_ticks);
  tool_log::log_tool_use(std::move(entry), app);
  store_usage(reply->model, "image", count, 0, reply->cost_ticks);
  for (const auto& image : reply->images) emit_item("image", image.base64, image.format, prompt, reply->model, app);
}

void run_managed_video_task(const sdk::TrellionClient& client, const sdk::ServiceVideoRequest& request,
                            const std::string& prompt, std::uint32_t duration_seconds, shell::AppHandle& app) {
  const auto start = std::chrono::steady_clock::now();
  auto reply = sdk::generate_video(client, request);
  const std::uint64_t duration = elapsed_ms(start);
  if (!reply) {
    // Unlike a silent drop, the failed video leaves its trace in the tool log like an image does.
    log_failure("generate_video", request.model, prompt, reply.error().text(), duration, app);
    return;
  }
  const auto count = static_cast<std::uint32_t>(reply->videos.size());
  auto entry = task_entry("generate_video", reply->model, prompt, duration);
  entry.status = "ok";
  entry.output_summary = std::to_string(count) + " video(s)";
  entry.video_seconds = duration_seconds;
  entry.cost = ticks_to_dollars(reply->cost_ticks);
  tool_log::log_tool_use(std::move(entry), app);
  store_usage(reply->model, "video", 0, duration_seconds, reply->cost_ticks);
  for (const auto& video : reply->videos) emit_item("video", video.base64, video.format, prompt, reply->model, app);
}

}  // namespace kestrune::commands::chat
