/*
 * Posts image generation and image edit requests through the retrying helper and passes each
 * result through with_meta_folded, so callers receive a bare ImageResponse instead of a Replied
 * pair.
 */
#include "trellion/sdk/image.h"

namespace trellion::sdk {

std::expected<ImageResponse, Error> generate_image(const TrellionClient& client, const ServiceImageRequest& request) {
  return with_meta_folded(post_with_retry<ImageResponse>(client, "/tai/v1/images/generate", request));
}

std::expected<ImageResponse, Error> edit_image(const TrellionClient& client, const ServiceImageEditRequest& request) {
  return with_meta_folded(post_with_retry<ImageResponse>(client, "/tai/v1/images/edit", request));
}

}  // namespace trellion::sdk
