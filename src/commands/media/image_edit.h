#pragma once
// edit_image: one picture changed by a prompt through xAI's image edit interface, always with
// the user's xAI key (the maker's service is not used here).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/media/media_items.h"
#include "records/records.h"
#include "state/app_state.h"

namespace kestrune::commands::media {

struct ImageEditRequest {
  std::string prompt;
  std::string image_base64;
  std::string image_format;
};
inline auto describe(records::For<ImageEditRequest> r) {
  return r.record("ImageEditRequest", r.required("prompt", &ImageEditRequest::prompt),
                  r.required("imageBase64", &ImageEditRequest::image_base64),
                  r.required("imageFormat", &ImageEditRequest::image_format));
}
struct ImageEditArgs {
  ImageEditRequest request;
};
inline auto describe(records::For<ImageEditArgs> r) {
  return r.record("ImageEditArgs", r.required("request", &ImageEditArgs::request));
}

struct ImageEditReply {
  std::vector<MediaFile> images;
  std::optional<std::string> revised_prompt;
  std::uint64_t processing_time_ms = 0;
};
inline auto describe(records::For<ImageEditReply> r) {
  return r.record("ImageEditReply", r.required("images", &ImageEditReply::images),
                  r.optional("revisedPrompt", &ImageEditReply::revised_prompt),
                  r.required("processingTimeMs", &ImageEditReply::processing_time_ms));
}

// The xAI API base address edit_image and edit_video post to ("https://api.x.ai" unless a deployment or a test
// aims it elsewhere); it is read back as its origin, without a trailing "/v1" the request paths carry.
void set_xai_edit_base_url(std::string base_url);
std::string xai_edit_base_url();

std::expected<ImageEditReply, std::string> edit_image(const state::AppState& state, const ImageEditRequest& request);

}  // namespace kestrune::commands::media
