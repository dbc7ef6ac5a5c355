#include "trellion/sdk/vision.h"

namespace trellion::sdk {

std::expected<VisionResponse, Error> vision_ocr(const TrellionClient& client, const VisionRequest& request) {
  return without_meta(post_with_retry<VisionResponse>(client, "/tai/v1/vision/ocr", request));
}

}  // namespace trellion::sdk
