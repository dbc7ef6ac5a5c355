#include "commands/chat/direct_media_tasks.h"

#include <chrono>

#include "base/logger.h"
#include "commands/billing/vertex_billing.h"
#include "commands/chat/media_task_steps.h"
#include "commands/usage/price_lookup.h"
#include "tool_image_gen/image_gen.h"

namespace kestrune::commands::chat {
namespace {

void log_failure(std::string_view tool, const std::string& provider_name, std::string_view prompt,
                 const std::string& error, std::uint64_t duration_ms, shell::AppHandle& app) {
  base::logger_for("kestrune_lib::commands::chat")->error("[chat] {} failed: {}", tool, error);
  log_media_task_failure(media_task_entry(tool, provider_name, "", prompt, duration_ms), error, app);
}

void report_vertex(const std::optional<billing::BillingCredentials>& credentials, const std::string& model,
                   std::string_view endpoint, std::uint32_t units, std::uint64_t latency_ms) {
  if (!credentials) return;
  billing::vertex_billing_report(billing::media_usage_report(model, endpoint, units, latency_ms), *credentials);
}

}  // namespace

void run_direct_image_task(const image_gen::ImageGenInput& input, const std::string& provider_name,
                           const std::string& prompt, const std::optional<billing::BillingCredentials>& billing,
                           shell::AppHandle& app) {
  const auto start = std::chrono::steady_clock::now();
  auto output = image_gen::ImageGenTool{}.execute(input);
  const std::uint64_t duration = elapsed_since(start);
  if (!output) {
    log_failure("generate_image", provider_name, prompt, output.error().display(), duration, app);
    return;
  }
  const auto count = static_cast<std::uint32_t>(output->images.size());
  const double cost = static_cast<double>(count) * usage::pricing_for(output->model).per_image;
  auto entry = media_task_entry("generate_image", provider_name, output->model, prompt, duration);
  entry.status = "ok";
  entry.output_summary = std::to_string(count) + " image(s)";
  entry.images_count = count;
  entry.cost = cost;
  tool_log::log_tool_use(std::move(entry), app);
  store_media_usage(output->model, "image", count, 0, 0);
  report_vertex(billing, output->model, billing::kImagePredictEndpoint, count, duration);
  for (const auto& image : output->images) {
    emit_media_item("image", image.data, image.format, output->prompt, output->revised_prompt, output->model, app);
  }
}

void run_direct_video_task(const video_gen::VideoGenInput& input, const std::string& provider_name,
                           const std::string& prompt, const std::optional<billing::BillingCredentials>& billing,
                           std::uint8_t duration_seconds, shell::AppHandle& app) {
  const auto start = std::chrono::steady_clock::now();
  auto output = video_gen::VideoGenTool{}.execute(input);
  const std::uint64_t duration = elapsed_since(start);
  if (!output) {
    log_failure("generate_video", provider_name, prompt, output.error().display(), duration, app);
    return;
  }
  report_vertex(billing, output->model, billing::kVideoPredictEndpoint, duration_seconds, duration);
  const auto count = static_cast<std::uint32_t>(output->videos.size());
  const double cost = duration_seconds * usage::pricing_for(output->model).per_video_second;
  auto entry = media_task_entry("generate_video", provider_name, output->model, prompt, duration);
  entry.status = "ok";
  entry.output_summary =
      std::to_string(count) + " video(s), " + std::to_string(static_cast<unsigned>(duration_seconds)) + "s";
  entry.video_seconds = duration_seconds;
  entry.cost = cost;
  tool_log::log_tool_use(std::move(entry), app);
  store_media_usage(output->model, "video", 0, duration_seconds, 0);
  for (const auto& video : output->videos) {
    emit_media_item("video", video.data, video.format, prompt, std::nullopt, output->model, app);
  }
}

}  // namespace kestrune::commands::chat
