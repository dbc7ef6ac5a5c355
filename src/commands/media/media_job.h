#pragma once
// A background image or video generation job as the page follows it through
// "media-job:update", and the provider names users, models and tool arguments
// give for the media toolkits.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/media/media_items.h"
#include "records/records.h"
#include "shell/event.h"
#include "tool_image_gen/types.h"
#include "tool_video_gen/video_gen.h"

namespace kestrune::commands::media {

inline constexpr std::string_view kMediaJobUpdateEvent = "media-job:update";

// Every key is always written; absent values are null.
struct MediaJob {
  std::string job_id;
  std::string media_type;
  std::string status;
  std::string prompt;
  std::string model;
  std::string provider;
  std::optional<std::vector<MediaFile>> images;
  std::optional<std::vector<MediaClip>> videos;
  std::optional<std::string> revised_prompt;
  std::optional<std::uint64_t> processing_time_ms;
  std::optional<std::vector<std::string>> gallery_ids;
  std::optional<std::string> error;
};
inline auto describe(records::For<MediaJob> r) {
  return r.record("MediaJob", r.required("jobId", &MediaJob::job_id),
                  r.required("mediaType", &MediaJob::media_type),
                  r.required("status", &MediaJob::status),
                  r.required("prompt", &MediaJob::prompt),
                  r.required("model", &MediaJob::model),
                  r.required("provider", &MediaJob::provider),
                  r.optional("images", &MediaJob::images),
                  r.optional("videos", &MediaJob::videos),
                  r.optional("revisedPrompt", &MediaJob::revised_prompt),
                  r.optional("processingTimeMs", &MediaJob::processing_time_ms),
                  r.optional("galleryIds", &MediaJob::gallery_ids),
                  r.optional("error", &MediaJob::error));
}
inline constexpr shell::PageEvent<MediaJob> kMediaJobUpdate{kMediaJobUpdateEvent};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kMediaJobUpdate)};

std::string serialize_media_job(const MediaJob &job);

// Case is ignored, nothing else is: no trimming, no partial match. The error
// text repeats the lower-cased input: "Unknown image provider: {}" / "Unknown
// video provider: {}".
std::expected<image_gen::ImageGenProvider, std::string>
parse_provider_name(std::string_view text);
std::expected<video_gen::VideoGenProvider, std::string>
parse_media_provider(std::string_view text);

} // namespace kestrune::commands::media
