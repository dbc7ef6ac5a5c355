#include "trellion/sdk/video.h"

namespace trellion::sdk {

std::expected<VideoResponse, Error> generate_video(const TrellionClient& client, const ServiceVideoRequest& request) {
  return with_meta_folded(post_with_retry<VideoResponse>(client, "/tai/v1/video/generate", request));
}

}  // namespace trellion::sdk
