/*
 * Describes what an image analysis takes and returns, and declares the OCR call that uses these
 * records. A request names an image and may add context about what it should show. The reply
 * gathers independent findings, of which the caption, quality, relevance and OCR parts are
 * optional, so a caller checks each before reading it. Reply members are declared leniently
 * throughout: the label of a detected object is the only required one.
 */
#pragma once
// Image analysis on the service: caption, tags, detected objects, quality, relevance and text.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "trellion/sdk/call.h"
#include "trellion/sdk/wire_types.h"

namespace trellion::sdk {

// Hints sent along with an image. An unset expected_items differs from an empty vector: the first
// gives no expectation, the second is a list with nothing in it.
struct VisionContext {
  std::optional<std::string> installation_type{};
  std::optional<std::string> phase{};
  std::optional<std::vector<std::string>> expected_items{};
};
inline auto describe(records::For<VisionContext> r) {
  return r.record("VisionContext", r.omitted("installation_type", &VisionContext::installation_type),
                  r.omitted("phase", &VisionContext::phase),
                  r.omitted("expected_items", &VisionContext::expected_items));
}

// Every member is optional, so the type alone does not insist on an image. The caller chooses
// between image_base64 and image_url, and describe does not check that one of them is set.
struct VisionRequest {
  std::optional<std::string> image_base64{};
  std::optional<std::string> image_url{};
  std::optional<std::string> model{};
  std::optional<std::string> profile{};
  std::optional<VisionContext> context{};
};
inline auto describe(records::For<VisionRequest> r) {
  return r.record("VisionRequest", r.omitted("image_base64", &VisionRequest::image_base64),
                  r.omitted("image_url", &VisionRequest::image_url), r.omitted("model", &VisionRequest::model),
                  r.omitted("profile", &VisionRequest::profile), r.omitted("context", &VisionRequest::context));
}

// With all members defaulted, a score of 0.0 may be a reported value or the initial one, and an
// empty text may mean that nothing was said. Whether there is an assessment at all shows in the
// optional that holds it in VisionResponse.
struct QualityAssessment {
  std::string overall{};
  double score = 0.0;
  std::string blur{};
  std::string darkness{};
  std::string resolution{};
  std::string exposure{};
  std::vector<std::string> issues{};
};
inline auto describe(records::For<QualityAssessment> r) {
  using R = QualityAssessment;
  return r.record("QualityAssessment", r.defaulted("overall", &R::overall), r.defaulted("score", &R::score),
                  r.defaulted("blur", &R::blur), r.defaulted("darkness", &R::darkness),
                  r.defaulted("resolution", &R::resolution), r.defaulted("exposure", &R::exposure),
                  r.defaulted("issues", &R::issues));
}

// The initial state is "not relevant, score 0.0", so a reply that leaves these members out reads
// as a negative finding, not as an unknown one.
struct RelevanceCheck {
  bool relevant = false;
  double score = 0.0;
  std::vector<std::string> expected_items{};
  std::vector<std::string> found_items{};
  std::vector<std::string> missing_items{};
  std::vector<std::string> unexpected_items{};
  std::optional<std::string> notes{};
};
// Here notes is a std::optional declared with defaulted, as are the optional members of
// TextOverlay and OcrResult, while VisionResponse declares its own with optional. The two are
// separate declarations, so do not swap them for the sake of uniformity.
inline auto describe(records::For<RelevanceCheck> r) {
  using R = RelevanceCheck;
  return r.record("RelevanceCheck", r.defaulted("relevant", &R::relevant), r.defaulted("score", &R::score),
                  r.defaulted("expected_items", &R::expected_items), r.defaulted("found_items", &R::found_items),
                  r.defaulted("missing_items", &R::missing_items),
                  r.defaulted("unexpected_items", &R::unexpected_items), r.defaulted("notes", &R::notes));
}

// The box is optional, so text without a known place can be told from text at the origin.
struct TextOverlay {
  std::string text{};
  std::optional<BoundingBox> bounding_box{};
  std::optional<std::string> type{};
};
inline auto describe(records::For<TextOverlay> r) {
  return r.record("TextOverlay", r.defaulted("text", &TextOverlay::text),
                  r.defaulted("bounding_box", &TextOverlay::bounding_box), r.defaulted("type", &TextOverlay::type));
}

// Metadata values are strings, and the map iterates in key order, not in the order of the reply.
struct OcrResult {
  std::optional<std::string> text{};
  std::map<std::string, std::string> metadata{};
  std::vector<TextOverlay> overlays{};
};
inline auto describe(records::For<OcrResult> r) {
  return r.record("OcrResult", r.defaulted("text", &OcrResult::text), r.defaulted("metadata", &OcrResult::metadata),
                  r.defaulted("overlays", &OcrResult::overlays));
}

// The box is held by value and starts as four zeros. An object whose box was left out therefore
// looks the same as one reported at 0, 0, 0, 0, unlike in TextOverlay.
struct DetectedObject {
  std::string label{};
  double confidence = 0.0;
  BoundingBox bounding_box{};
};
inline auto describe(records::For<DetectedObject> r) {
  return r.record("DetectedObject", r.required("label", &DetectedObject::label),
                  r.defaulted("confidence", &DetectedObject::confidence),
                  r.defaulted("bounding_box", &DetectedObject::bounding_box));
}

// No member is required, so even a reply without any finding fits this record. Since vision_ocr
// drops the response metadata, cost_ticks and request_id hold what the body said, or 0 and an
// empty string.
struct VisionResponse {
  std::optional<std::string> caption{};
  std::vector<std::string> tags{};
  std::vector<DetectedObject> objects{};
  std::optional<QualityAssessment> quality{};
  std::optional<RelevanceCheck> relevance{};
  std::optional<OcrResult> ocr{};
  std::string model{};
  std::int64_t cost_ticks = 0;
  std::string request_id{};
};
inline auto describe(records::For<VisionResponse> r) {
  using R = VisionResponse;
  return r.record("VisionResponse", r.optional("caption", &R::caption), r.defaulted("tags", &R::tags),
                  r.defaulted("objects", &R::objects), r.optional("quality", &R::quality),
                  r.optional("relevance", &R::relevance), r.optional("ocr", &R::ocr),
                  r.defaulted("model", &R::model), r.defaulted("cost_ticks", &R::cost_ticks),
                  r.defaulted("request_id", &R::request_id));
}

// POST /tai/v1/vision/ocr, retrying; the reply as decoded, the response metadata dropped.
std::expected<VisionResponse, Error> vision_ocr(const TrellionClient& client, const VisionRequest& request);

}  // namespace trellion::sdk
