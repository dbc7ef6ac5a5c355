/*
 * Pairs plain request and reply records for making and editing pictures with the two calls that
 * carry them. A describe overload beside each record ties JSON keys to member pointers, so
 * renaming a member leaves the wire alone while changing a quoted key does not. A caller fills a
 * request, hands it over with a client, and gets either an ImageResponse or an Error.
 */
#pragma once
// Image generation and editing on the service.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "trellion/sdk/call.h"
#include "trellion/sdk/wire_types.h"

namespace trellion::sdk {

// Every option but `count` goes to the service unchanged; it interprets them.
struct ServiceImageRequest {
  std::string model{};
  std::string prompt{};
  // Unset and zero are different states: std::nullopt leaves the key out, while count = 0 is a
  // value and is written.
  std::optional<std::int32_t> count{};
  std::optional<std::string> size{};
  std::optional<std::string> aspect_ratio{};
  std::optional<std::string> quality{};
  std::optional<std::string> output_format{};
  std::optional<std::string> style{};
  std::optional<std::string> background{};
  std::optional<std::string> image_url{};
  std::optional<std::string> topology{};
  std::optional<std::int32_t> target_polycount{};
  std::optional<std::string> symmetry_mode{};
  std::optional<std::string> pose_mode{};
  std::optional<bool> enable_pbr{};
};
inline auto describe(records::For<ServiceImageRequest> r) {
  using R = ServiceImageRequest;
  // A new option needs an entry here as well as a member, because the JSON is built from this
  // list. Omitted entries pair with std::optional members, so a request with just model and prompt
  // filled writes two keys.
  return r.record("ServiceImageRequest", r.required("model", &R::model), r.required("prompt", &R::prompt),
                  r.omitted("count", &R::count), r.omitted("size", &R::size),
                  r.omitted("aspect_ratio", &R::aspect_ratio), r.omitted("quality", &R::quality),
                  r.omitted("output_format", &R::output_format), r.omitted("style", &R::style),
                  r.omitted("background", &R::background), r.omitted("image_url", &R::image_url),
                  r.omitted("topology", &R::topology), r.omitted("target_polycount", &R::target_polycount),
                  r.omitted("symmetry_mode", &R::symmetry_mode), r.omitted("pose_mode", &R::pose_mode),
                  r.omitted("enable_pbr", &R::enable_pbr));
}

struct ServiceImageEditRequest {
  std::string model{};
  std::string prompt{};
  std::vector<std::string> input_images{};  // plain base64 of each image, no data-URL prefix
  std::optional<std::int32_t> count{};
  std::optional<std::string> size{};
};
inline auto describe(records::For<ServiceImageEditRequest> r) {
  using R = ServiceImageEditRequest;
  // input_images is a plain vector under required, so it has no unset state: without images it is
  // an empty list, not a missing key.
  return r.record("ServiceImageEditRequest", r.required("model", &R::model), r.required("prompt", &R::prompt),
                  r.required("input_images", &R::input_images), r.omitted("count", &R::count),
                  r.omitted("size", &R::size));
}

struct GeneratedImage {
  std::string base64{};
  std::string format{};
  std::int32_t index = 0;
};
inline auto describe(records::For<GeneratedImage> r) {
  return r.record("GeneratedImage", r.required("base64", &GeneratedImage::base64),
                  r.required("format", &GeneratedImage::format), r.required("index", &GeneratedImage::index));
}

struct ImageResponse {
  ListOrNull<GeneratedImage> images{};
  std::string model{};
  std::int64_t cost_ticks = 0;
  std::string request_id{};
};
inline auto describe(records::For<ImageResponse> r) {
  // Defaulted keys may be missing from the body. A cost_ticks of 0 can therefore mean a zero or an
  // absent key, and an empty model likewise.
  return r.record("ImageResponse", r.defaulted("images", &ImageResponse::images),
                  r.defaulted("model", &ImageResponse::model), r.defaulted("cost_ticks", &ImageResponse::cost_ticks),
                  r.defaulted("request_id", &ImageResponse::request_id));
}

// POST /tai/v1/images/generate, retrying; request id and cost folded in.
std::expected<ImageResponse, Error> generate_image(const TrellionClient& client, const ServiceImageRequest& request);
// POST /tai/v1/images/edit, retrying; request id and cost folded in.
std::expected<ImageResponse, Error> edit_image(const TrellionClient& client, const ServiceImageEditRequest& request);

}  // namespace trellion::sdk
