#pragma once
// generate_image (answers the images) and generate_image_async (answers a job id; the job saves
// every image to the gallery and ends with one "media-job:update").

#include <expected>
#include <string>

#include "commands/media/image_generation.h"
#include "commands/media/media_job.h"

namespace kestrune::commands::media {

std::expected<ImageGenerationResult, std::string> generate_image(state::AppState& state, shell::AppHandle& app,
                                                                 const ImageRequest& request);

std::expected<std::string, std::string> generate_image_async(state::AppState& state, shell::AppHandle& app,
                                                             const ImageRequest& request);

// Saves each (base64, format) to the gallery in order; a failed save is logged under `log_target`
// and left out. Answers the saved ids.
struct GallerySaveDetails {
  std::string media_type;
  std::string prompt;
  std::optional<std::string> revised_prompt;
  std::string provider;
  std::string model;
  std::uint64_t processing_time_ms = 0;
};
std::vector<std::string> save_all_to_gallery(const shell::AppHandle& app,
                                             const std::vector<std::pair<std::string, std::string>>& media,
                                             const GallerySaveDetails& details, const std::string& log_target);

// Sends the job's one event.
void emit_media_job(shell::AppHandle& app, const MediaJob& job);

}  // namespace kestrune::commands::media
