#pragma once
// The on-device vision commands: this desktop build has no vision framework, so each answers
// its fixed refusal (the page shows why the feature is missing).

#include <string>
#include <string_view>

#include "records/records.h"

namespace kestrune::commands::media {

struct VisionImageArgs {
  std::string image_base64;
};
inline auto describe(records::For<VisionImageArgs> r) {
  return r.record("VisionImageArgs", r.required("imageBase64", &VisionImageArgs::image_base64));
}

inline constexpr std::string_view kVisionUnavailable = "Vision.framework is only available on Apple platforms";
inline constexpr std::string_view kBackgroundRemovalUnavailable =
    "Background removal is only available on Apple (iOS/macOS) and Android";

}  // namespace kestrune::commands::media
