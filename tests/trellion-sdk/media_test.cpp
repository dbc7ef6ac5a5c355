// Images, video and vision: requests as sent, replies as decoded, metadata folded or dropped.

#include <gtest/gtest.h>

#include <tuple>

#include "service_fixture.h"
#include "trellion/sdk/image.h"
#include "trellion/sdk/video.h"
#include "trellion/sdk/vision.h"

namespace trellion::sdk {
namespace {

using kestrune::fakes::Reply;
using testing::ServiceFixture;

TEST(MediaRequests, WriteOnlyTheMembersThatAreSet) {
  EXPECT_EQ(records::to_text(ServiceImageRequest{"m", "p"}), R"({"model":"m","prompt":"p"})");
  // A count of 0 and enable_pbr false are still written, because they were set; the request above
  // leaves both unset and shows neither.
  ServiceImageRequest counted{"m", "p", 0};
  counted.topology = "quad";
  counted.target_polycount = 100;
  counted.enable_pbr = false;
  EXPECT_EQ(records::to_text(counted),
            R"({"model":"m","prompt":"p","count":0,"topology":"quad","target_polycount":100,"enable_pbr":false})");
  // The edit request always writes its input images, as an empty list when there are none, unlike
  // the optional members.
  EXPECT_EQ(records::to_text(ServiceImageEditRequest{"m", "p"}), R"({"model":"m","prompt":"p","input_images":[]})");
  EXPECT_EQ(records::to_text(ServiceVideoRequest{"m", "p", 8, "16:9"}),
            R"({"model":"m","prompt":"p","duration_seconds":8,"aspect_ratio":"16:9"})");
  EXPECT_EQ(records::to_text(VisionRequest{}), "{}");
  VisionRequest ocr;
  ocr.image_base64 = "data:image/png;base64,AAA";
  ocr.profile = "ocr";
  // The context's first member is left empty, so "phase" is all that is written for it.
  ocr.context = VisionContext{{}, "rough-in"};
  EXPECT_EQ(records::to_text(ocr),
            R"({"image_base64":"data:image/png;base64,AAA","profile":"ocr","context":{"phase":"rough-in"}})");
}

TEST(MediaOperations, FoldOrDropTheMetadata) {
  ServiceFixture f;
  // The four replies get the same three headers, so any difference in the results below comes from
  // the body or from the operation itself.
  auto headers = [](Reply r) {
    return r.header("X-TAI-Request-Id", "hdr").header("X-TAI-Cost-Ticks", "12").header("X-TAI-Model", "hdr-model");
  };
  // A null image list reads as an empty one. The body's cost of 0 counts as not given, so the
  // header's 12 replaces it.
  f.server.on("POST", "/tai/v1/images/generate", headers(Reply::json(200, R"({"images":null,"cost_ticks":0})")));
  f.server.on("POST", "/tai/v1/images/edit",
              headers(Reply::json(200, R"({"images":[{"base64":"A","format":"png","index":5}],"cost_ticks":3,"request_id":"own"})")));
  f.server.on("POST", "/tai/v1/video/generate",
              headers(Reply::json(200, R"({"videos":[{"base64":"V","format":"mp4","size_bytes":1,"index":0}],"model":""})")));
  f.server.on("POST", "/tai/v1/vision/ocr", headers(Reply::json(200, "{}")));

  auto generated = generate_image(f.client, ServiceImageRequest{"m", "p"});
  ASSERT_TRUE(generated) << generated.error().text();
  EXPECT_TRUE(generated->images.empty());
  EXPECT_EQ(generated->request_id, "hdr");
  EXPECT_EQ(generated->cost_ticks, 12);
  // The model is not folded: it stays empty although X-TAI-Model was sent.
  EXPECT_EQ(generated->model, "");

  auto edited = edit_image(f.client, ServiceImageEditRequest{"m", "p", {"QUJD"}});
  ASSERT_TRUE(edited);
  // Values in the body win over the headers, so "own" and 3 stand against "hdr" and 12.
  EXPECT_EQ(edited->request_id, "own");
  EXPECT_EQ(edited->cost_ticks, 3);
  // The index is kept as the service sent it; the sole image is number 5, so it must not be taken
  // for a position in the list.
  EXPECT_EQ(edited->images.at(0).index, 5);

  auto video = generate_video(f.client, ServiceVideoRequest{"m", "p"});
  ASSERT_TRUE(video);
  EXPECT_EQ(video->model, "");
  // The video body names no cost, so it takes the header's, while the empty model stays as it was
  // sent.
  EXPECT_EQ(video->cost_ticks, 12);

  // An empty object is a valid vision answer, and its absent parts stay unset.
  auto vision = vision_ocr(f.client, VisionRequest{});
  ASSERT_TRUE(vision);
  EXPECT_EQ(vision->request_id, "");  // the headers are not consulted
  EXPECT_EQ(vision->cost_ticks, 0);
  EXPECT_FALSE(vision->caption);
  EXPECT_FALSE(vision->ocr);
}

// An image job answered 200 with the service's error body fails with it, not with no images; a
// record with an "error" text of its own among its fields is still an answer.
TEST(MediaOperations, ASuccessCarryingAnErrorFails) {
  ServiceFixture f;
  // The error has a "type" and no "code", so the type takes the code's place, as it does for a
  // failed status.
  f.server.on("POST", "/tai/v1/images/generate",
              Reply::json(200, R"({"error":{"type":"content_policy","message":"Prompt refused"}})"));
  auto generated = generate_image(f.client, ServiceImageRequest{"m", "p"});
  ASSERT_FALSE(generated);
  EXPECT_EQ(generated.error().text(), "tai: 200 content_policy: Prompt refused");

  // An HTML page under a 200 has no error object to quote, so it is reported as a json error that
  // names the kind of body found.
  f.server.on("POST", "/tai/v1/images/edit", Reply::text(200, "<html>Bad gateway</html>", "text/html"));
  auto edited = edit_image(f.client, ServiceImageEditRequest{"m", "p", {"QUJD"}});
  ASSERT_FALSE(edited);
  EXPECT_EQ(edited.error().text(), "tai: json error: 200 OK: the answer was not understood (an HTML page)");
}

// One generated image: three required keys in any order, a 32-bit signed index, its array form
// in table order.
TEST(MediaReplies, GeneratedImageKeysAndIndex) {
  // The error texts are fixed to the letter, position included. 2147483648 is one more than the
  // largest 32-bit signed value, and column 47 is its last digit. When several keys are missing
  // the first in table order is named, so {"index":0} complains of "base64" and not of "format".
  // The array form must have all three elements in that same order.
  const struct {
    std::string text;
    std::string error;  // empty: decodes with index -1
  } cases[] = {
      {R"({"base64":"A","format":"png","index":-1})", ""},
      {R"({"index":-1,"format":"png","base64":"A"})", ""},
      {R"(["A","png",-1])", ""},
      {R"({"base64":"A","format":"png","index":2147483648})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 47"},
      {R"({"index":0})", "missing field `base64` at line 1 column 11"},
      {R"({"index":0,"base64":"A"})", "missing field `format` at line 1 column 24"},
      {R"(["A","png"])", "invalid length 2, expected struct GeneratedImage with 3 elements at line 1 column 11"},
      {R"([-1,"png","A"])", "invalid type: integer `-1`, expected a string at line 1 column 3"},
  };
  for (const auto& c : cases) {
    auto image = records::from_text<GeneratedImage>(c.text);
    // A decoded image is compared as an empty error, so one line covers both outcomes.
    EXPECT_EQ(image ? std::string() : image.error(), c.error) << c.text;
    // The three good texts spell the same image in different ways, so one expected tuple serves
    // them all.
    if (image) { EXPECT_EQ(std::tie(image->base64, image->format, image->index), std::make_tuple("A", "png", -1)); }
  }
}

TEST(MediaReplies, DecodeByTheirRules) {
  // The list itself may be missing, but an image inside it needs its index, and a null model is
  // refused though an absent one is not.
  const std::vector<std::pair<std::string, bool>> images = {
      {"{}", true},
      {R"({"images":[{"base64":"A","format":"png"}]})", false},
      {R"({"model":null})", false},
  };
  for (const auto& [body, ok] : images) EXPECT_EQ(records::from_text<ImageResponse>(body).has_value(), ok) << body;
  // Videos are stricter than images: the list must be there and not null, and each entry needs
  // "size_bytes" as well.
  const std::vector<std::pair<std::string, bool>> videos = {
      {R"({"model":"m"})", false},
      {R"({"videos":null,"model":"m"})", false},
      {R"({"videos":[],"model":"m"})", true},
      {R"({"videos":[{"base64":"V","format":"mp4","index":0}],"model":"m"})", false},
  };
  for (const auto& [body, ok] : videos) EXPECT_EQ(records::from_text<VideoResponse>(body).has_value(), ok) << body;
  // A box may be absent, but if present it must hold exactly four numbers; three, five and null
  // all fail. An object needs its label. The four parts quality, relevance, ocr and caption may be
  // null as wholes, yet a null score, metadata or overlay text inside them is refused, while null
  // notes are accepted.
  const std::vector<std::pair<std::string, bool>> vision = {
      {R"({"objects":[{"label":"pipe"}]})", true},
      {R"({"objects":[{"confidence":0.5}]})", false},
      {R"({"objects":[{"label":"a","bounding_box":[1,2,3]}]})", false},
      {R"({"objects":[{"label":"a","bounding_box":[1,2,3,4,5]}]})", false},
      {R"({"objects":[{"label":"a","bounding_box":null}]})", false},
      {R"({"tags":null})", false},
      {R"({"quality":null,"relevance":null,"ocr":null,"caption":null})", true},
      {R"({"quality":{"score":null}})", false},
      {R"({"relevance":{"notes":null,"relevant":true}})", true},
      {R"({"ocr":{"metadata":null}})", false},
      {R"({"ocr":{"overlays":[{"bounding_box":[1,2,3]}]}})", false},
      {R"({"ocr":{"overlays":[{"text":null}]}})", false},
  };
  for (const auto& [body, ok] : vision) EXPECT_EQ(records::from_text<VisionResponse>(body).has_value(), ok) << body;

  auto full = records::from_text<VisionResponse>(
                  R"({"objects":[{"label":"a","bounding_box":[-1,2,3,4]},{"label":"b"}],)"
                  R"("ocr":{"text":"T","metadata":{"lang":"en"},"overlays":[{"text":"x","bounding_box":[0,0,5,5],"type":"line"}]},)"
                  R"("quality":{"overall":"good","issues":["blur"]}})")
                  .value();
  // Negative coordinates are kept as sent and not clamped to 0.
  EXPECT_EQ(full.objects[0].bounding_box, (BoundingBox{-1, 2, 3, 4}));
  // The second object has no box and no confidence and reads as zeros, so a caller cannot tell a
  // missing box from one sent as [0,0,0,0].
  EXPECT_EQ(full.objects[1].bounding_box, (BoundingBox{0, 0, 0, 0}));
  EXPECT_EQ(full.objects[1].confidence, 0.0);
  EXPECT_EQ(full.ocr->metadata.at("lang"), "en");
  EXPECT_EQ(full.ocr->overlays.at(0).bounding_box, (BoundingBox{0, 0, 5, 5}));
  // A quality part without a score also reads 0, so that value does not prove the service gave
  // one.
  EXPECT_EQ(full.quality->score, 0.0);
  // Written out again, the overlay gives the same members in the same order, its box still a plain
  // list of four.
  EXPECT_EQ(records::to_text(full.ocr->overlays.at(0)), R"({"text":"x","bounding_box":[0,0,5,5],"type":"line"})");
}

}  // namespace
}  // namespace trellion::sdk
