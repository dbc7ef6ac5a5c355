#include "commands/media/image_commands.h"

#include <memory>

#include "base/logger.h"
#include "commands/gallery/gallery_store.h"
#include "commands/media/media_job.h"
#include "runtime/task_pool.h"
#include "shell/event.h"
#include "state/accessors.h"

namespace kestrune::commands::media {
namespace {

namespace sdk = ::trellion::sdk;

constexpr const char* kImageLog = "kestrune_lib::commands::image";

struct ImageJob {
  std::shared_ptr<shell::AppHandle> app;
  std::optional<sdk::TrellionClient> client;
  ImageRequest request;
  std::string effective_prompt;
  std::string job_id;
  image_gen::ImageGenInput input;
};

MediaJob image_job_record(const ImageJob& job) {
  MediaJob record;
  record.job_id = job.job_id;
  record.media_type = "image";
  record.provider = job.request.provider;
  return record;
}

std::vector<std::pair<std::string, std::string>> pairs_of(const std::vector<MediaFile>& files) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& file : files) pairs.emplace_back(file.base64_data, file.format);
  return pairs;
}

void run_image_job(ImageJob job) {
  auto& app = *job.app;
  MediaJob record = image_job_record(job);
  if (job.client) {
    auto done = generate_image_managed(*job.client, job.request, job.effective_prompt);
    record.prompt = job.request.prompt;
    if (!done) {
      record.status = "failed";
      record.model = image_model_for_provider(job.request.provider);
      record.error = done.error();
      return emit_media_job(app, record);
    }
    auto images = map_generated_images(done->reply.images);
    record.status = "completed";
    record.model = done->reply.model;
    record.gallery_ids = save_all_to_gallery(
        app, pairs_of(images),
        {"image", job.request.prompt, std::nullopt, job.request.provider, done->reply.model, done->elapsed_ms},
        kImageLog);
    record.images = std::move(images);
    record.processing_time_ms = done->elapsed_ms;
    return emit_media_job(app, record);
  }
  std::uint64_t measured = 0;
  auto done = generate_image_direct(app, job.request, job.input, &measured);
  if (!done) {
    record.status = "failed";
    record.prompt = job.request.prompt;
    record.error = done.error();
    record.processing_time_ms = measured;
    return emit_media_job(app, record);
  }
  const auto& output = done->output;
  auto images = media_files(output.images);
  record.status = "completed";
  record.prompt = output.prompt;
  record.model = output.model;
  record.revised_prompt = output.revised_prompt;
  record.processing_time_ms = output.generation_time_ms;
  record.gallery_ids = save_all_to_gallery(
      app, pairs_of(images),
      {"image", output.prompt, output.revised_prompt, output.provider, output.model, output.generation_time_ms},
      kImageLog);
  record.images = std::move(images);
  emit_media_job(app, record);
}

}  // namespace

std::vector<std::string> save_all_to_gallery(const shell::AppHandle& app,
                                             const std::vector<std::pair<std::string, std::string>>& media,
                                             const GallerySaveDetails& details, const std::string& log_target) {
  std::vector<std::string> ids;
  for (const auto& [base64, format] : media) {
    auto saved = gallery::save_base64(app, base64,
                                      gallery::MediaDetails{.media_type = details.media_type,
                                                            .format = format,
                                                            .prompt = details.prompt,
                                                            .revised_prompt = details.revised_prompt,
                                                            .provider = details.provider,
                                                            .model = details.model,
                                                            .processing_time_ms = details.processing_time_ms});
    if (saved) {
      ids.push_back(saved->id);
    } else {
      base::logger_for(log_target)->warn("Gallery save failed: {}", saved.error());
    }
  }
  return ids;
}

void emit_media_job(shell::AppHandle& app, const MediaJob& job) {
  shell::emit(app, kMediaJobUpdate, job);
}

std::expected<ImageGenerationResult, std::string> generate_image(state::AppState& state, shell::AppHandle& app,
                                                                 const ImageRequest& request) {
  const auto prompt = resolve_image_prompt(app, request);
  if (auto client = state::active_trellion_client(state)) {
    auto done = generate_image_managed(*client, request, prompt);
    if (!done) return std::unexpected(done.error());
    return ImageGenerationResult{done->reply.request_id, request.provider, done->reply.model, request.prompt,
                                 std::nullopt, map_generated_images(done->reply.images), done->elapsed_ms};
  }
  auto provider = parse_provider_name(request.provider);
  if (!provider) return std::unexpected(provider.error());
  const auto input = image_tool_input(request, *provider, select_image_credentials(state, *provider), prompt);
  auto done = generate_image_direct(app, request, input);
  if (!done) return std::unexpected(done.error());
  auto& output = done->output;
  return ImageGenerationResult{output.id,     output.provider,          output.model,
                               output.prompt, output.revised_prompt,    media_files(output.images),
                               output.generation_time_ms};
}

std::expected<std::string, std::string> generate_image_async(state::AppState& state, shell::AppHandle& app,
                                                             const ImageRequest& request) {
  ImageJob job;
  job.job_id = gallery::new_id();
  job.client = state::active_trellion_client(state);
  auto provider = parse_provider_name(request.provider);
  if (!provider) return std::unexpected(provider.error());
  const auto credentials = select_image_credentials(state, *provider);
  job.effective_prompt = resolve_image_prompt(app, request);
  job.input = image_tool_input(request, *provider, credentials, job.effective_prompt);
  job.request = request;
  job.app = app.shared_from_this();
  const auto id = job.job_id;
  runtime::spawn([job = std::move(job)]() mutable { run_image_job(std::move(job)); }, "image job");
  return id;
}

}  // namespace kestrune::commands::media
