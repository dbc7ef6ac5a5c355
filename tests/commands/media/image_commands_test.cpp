// The image commands through the headless shell, against a loopback fake standing in for the
// maker's service and xAI: both roads, templates, usage rows, background jobs with their one
// event each and their gallery items, and the vision refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "commands/media/media_service_fixture.h"
#include "model_catalogue/catalogue.h"
#include "model_catalogue/retired_services.h"
#include "support/retired_model_checks.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "commands/media/image_edit.h"
#include "commands/media/speech_commands.h"
#include "commands/media/text_recognition.h"
#include "commands/media/transcription_commands.h"
#include "commands/media/video_edit.h"
#include "commands/media/image_edit_multi.h"
#include "commands/media/image_generation.h"
#include "commands/media/video_commands.h"
#include "pricing/model_registry.h"
#include "tool_image_gen/image_gen.h"
#include "tool_stt/stt.h"
#include "tool_tts/tts.h"

#include <sys/stat.h>

#include <fstream>

namespace kestrune::commands::media {
namespace {

using nlohmann::json;
using fakes::Reply;

constexpr std::string_view kPixel =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";

class ImageCommands : public testing::MediaServiceTest {
 protected:
  void SetUp() override {
    MediaServiceTest::SetUp();
    env_.set("XDG_DATA_HOME", data_.str());
    env_.set("XAI_API_KEY", "");
    auto endpoints = image_gen::endpoints();
    saved_ = endpoints;
    endpoints.xai = fake_.base_url();
    endpoints.openai = fake_.base_url();
    image_gen::set_endpoints(endpoints);
    app_->shell->clear_events();
  }
  void TearDown() override {
    MediaServiceTest::TearDown();
    image_gen::set_endpoints(saved_);
  }

  static std::string service_images(int count, std::string model = "grok-imagine-image") {
    json images = json::array();
    for (int i = 0; i < count; ++i) images.push_back({{"base64", kPixel}, {"format", "png"}, {"index", 7 + i}});
    return json{{"images", images}, {"model", model}, {"cost_ticks", 3}, {"request_id", "req-1"}}.dump();
  }
  static std::string xai_images() {
    return std::string(R"({"data":[{"url":"https://x/1.png","revised_prompt":"a calmer cat"},{"b64_json":")") +
           std::string(kPixel) + R"("}]})";
  }
  json ok(std::string_view command, json request) {
    auto reply = invoke(command, std::move(request));
    EXPECT_TRUE(reply.ok) << reply.json;
    return json::parse(reply.json);
  }
  std::vector<json> job_events() {
    std::vector<json> found;
    for (const auto& event : app_->shell->events())
      if (event.name == "media-job:update") found.push_back(json::parse(event.payload_json));
    return found;
  }
  json gallery() { return json::parse(app_->invoke("list_gallery").json); }

  testing::TempFolder data_;
  testing::ScopedEnv env_;
  image_gen::Endpoints saved_;
};

TEST_F(ImageCommands, ManagedRoadSendsTheTemplatedPromptAndAnswersTheTypedOne) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/images/generate", Reply::json(200, service_images(3)));
  const auto answer = ok("generate_image", {{"prompt", "a cat"}, {"provider", "openai_dalle2"}, {"count", 0},
                                            {"aspectRatio", "16:9"}, {"templateName", "photo"}});
  EXPECT_EQ(answer["jobId"], "req-1");
  EXPECT_EQ(answer["provider"], "openai_dalle2");
  EXPECT_EQ(answer["originalPrompt"], "a cat");
  EXPECT_TRUE(answer["revisedPrompt"].is_null());
  ASSERT_EQ(answer["images"].size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(answer["images"][i]["index"], i);
  const auto body = sent_body("/tai/v1/images/generate");
  EXPECT_EQ(body["model"], "openai_dalle2");
  EXPECT_EQ(body["count"], 0);
  EXPECT_EQ(body["aspect_ratio"], "16:9");
  EXPECT_TRUE(body["prompt"].get<std::string>().starts_with("HYPER-REALISTIC PHOTOGRAPH: a cat. Ultra-detailed"));
  EXPECT_FALSE(body.contains("size"));
  const auto usage = rows("SELECT source, model, images_generated FROM usage;");
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0]["source"], "image");
  EXPECT_EQ(usage[0]["images_generated"], 3);
  EXPECT_TRUE(job_events().empty());
  EXPECT_EQ(gallery(), json::array());  // the synchronous command saves nothing
}

TEST_F(ImageCommands, ModelIdsOfTheManagedRoad) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/images/generate", Reply::json(200, service_images(1)));
  const std::pair<std::string, std::string> cases[] = {
      // The Image page's words (ui/src/views/image/commands.ts, IMAGE_PROVIDERS).
      {"xai", "grok-imagine-image"},       {"openai", "gpt-image-1"},
      {"gemini", "gemini-2.5-flash-image"}, {"google_vertex", "imagen-4.0-generate-001"},
      // Words of older releases, and a word the table does not hold.
      {"xai_imagine_pro", "grok-imagine-image-pro"}, {"grok-2-image", "grok-2-image"},
      {"openai_gpt_image15", "gpt-image-1.5"},     {"OPENAI_GPT_IMAGE1", "OPENAI_GPT_IMAGE1"},
      {"gemini_flash_2", "gemini-3.1-flash-image-preview"}, {"no-such", "no-such"}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ok("generate_image", {{"prompt", "p"}, {"provider", cases[i].first}});
    EXPECT_EQ(sent_body("/tai/v1/images/generate", i)["model"], cases[i].second) << cases[i].first;
  }
}

// Each word the Image, multi-edit and Video pages send goes to the managed service under a name
// its registry holds, as a model id or as its own id for one.
TEST(ManagedRoadNames, EveryPageWordIsANameTheServiceHolds) {
  const auto held = [](const std::string& name) {
    for (const auto& row : pricing::model_registry().models)
      if (row.api_model_id == name || row.internal_id == name) return true;
    return false;
  };
  for (const char* word : {"xai", "openai", "gemini", "google_vertex"})
    EXPECT_TRUE(held(image_model_for_provider(word))) << "image: " << word;
  for (const char* word : {"gemini", "openai", "xai"}) EXPECT_TRUE(held(edit_service_model(word))) << "edit: " << word;
  for (const char* word : {"grok_video", "veo_vertex"})
    EXPECT_TRUE(held(video_model_for_provider(word))) << "video: " << word;
}

TEST_F(ImageCommands, ManagedFailuresAndContentRejections) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/images/generate",
           Reply::json(400, R"({"error":{"message":"Prompt rejected by content_policy"}})"));
  const auto text = failure("generate_image", {{"prompt", "p"}, {"provider", "xai"}});
  EXPECT_TRUE(text.starts_with("Trellion AI error: ")) << text;
  EXPECT_NE(text.find("content_policy"), std::string::npos) << text;
  EXPECT_EQ(fake_.requests_to("POST", "/tai/v1/images/generate").size(), 1u);  // never retried
  EXPECT_TRUE(rows("SELECT * FROM usage;").empty());
}

TEST_F(ImageCommands, DirectRoadThroughTheToolkit) {
  app_->state->xai_api_key->set("xai-key");
  fake_.on("POST", "/v1/images/generations", Reply::json(200, xai_images()));
  const auto answer = ok("generate_image", {{"prompt", "a cat"}, {"provider", "XAI"}, {"templateName", "anime"}});
  EXPECT_EQ(answer["jobId"].get<std::string>().size(), 36u);
  EXPECT_EQ(answer["provider"], "xai");
  EXPECT_EQ(answer["model"], model_catalogue::pick(model_catalogue::Provider::xai, model_catalogue::Role::image));
  EXPECT_TRUE(json::parse(fake_.requests_to("POST", "/v1/images/generations")[0].body)["prompt"]
                  .get<std::string>()
                  .starts_with("ANIME STYLE DIGITAL ART: a cat. High-quality anime style, vibrant colors"));
  EXPECT_EQ(answer["revisedPrompt"], "a calmer cat");
  EXPECT_EQ(answer["images"], json::parse(R"([{"base64Data":")" + std::string(kPixel) + R"(","format":"png","index":1}])"));
  EXPECT_EQ(fake_.requests_to("POST", "/v1/images/generations")[0].header("Authorization"), "Bearer xai-key");
  EXPECT_EQ(rows("SELECT images_generated FROM usage;")[0]["images_generated"], 1);

  EXPECT_EQ(failure("generate_image", {{"prompt", "p"}, {"provider", "Midjourney"}}),
            "Unknown image provider: midjourney");
  EXPECT_EQ(failure("generate_image_async", {{"prompt", "p"}, {"provider", "Midjourney"}}),
            "Unknown image provider: midjourney");
  use_managed_service();  // the job command checks the provider on both roads
  EXPECT_EQ(failure("generate_image_async", {{"prompt", "p"}, {"provider", "midjourney"}}),
            "Unknown image provider: midjourney");
  runtime::wait_idle();
  EXPECT_TRUE(job_events().empty());
}

// The page's road words and a model chosen there reach the toolkit; a stored word or model an
// older release kept goes out as what its provider serves today, through a service that refuses
// the retired one.
TEST_F(ImageCommands, ChosenAndStoredModelsGoOutAsTheCatalogueNamesThem) {
  namespace mc = model_catalogue;
  fake_.check_requests(testing::refusing_retired_models());
  app_->state->openai_api_key->set("oa-key");
  fake_.on("POST", "/v1/images/generations", Reply::json(200, R"({"data":[{"b64_json":")" + std::string(kPixel) + R"("}]})"));
  const auto sent_model = [&] { return json::parse(fake_.requests_to("POST", "/v1/images/generations").back().body)["model"]; };
  const struct {
    json request;
    std::string sent;
  } cases[] = {
      {{{"prompt", "p"}, {"provider", "openai"}}, std::string(mc::pick(mc::Provider::openai, mc::Role::image))},
      {{{"prompt", "p"}, {"provider", "openai_dalle3"}}, std::string(mc::pick(mc::Provider::openai, mc::Role::image))},
      {{{"prompt", "p"}, {"provider", "openai"}, {"model", "gpt-image-1"}}, mc::current_id(mc::Provider::openai, "gpt-image-1")},
  };
  for (const auto& c : cases) {
    const auto answer = ok("generate_image", c.request);
    EXPECT_EQ(answer["model"], c.sent) << c.request.dump();
    EXPECT_EQ(sent_model(), c.sent);
  }
  for (const mc::Model* model : mc::listed(mc::Provider::openai, mc::Use::image)) {
    EXPECT_EQ(ok("generate_image", {{"prompt", "p"}, {"provider", "openai"}, {"model", model->id}})["model"], model->id);
  }
  EXPECT_TRUE(fake_.refusals().empty());
}

TEST_F(ImageCommands, JobsAnswerAtOnceAndEachEndsInOneEventWithItsGalleryItems) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/images/generate", Reply::json(200, service_images(2, "served-image")));
  std::set<std::string> ids;
  for (int i = 0; i < 4; ++i) ids.insert(ok("generate_image_async", {{"prompt", "cat " + std::to_string(i)},
                                                                      {"provider", "xai"}})
                                             .get<std::string>());
  EXPECT_EQ(ids.size(), 4u);
  runtime::wait_idle();
  const auto events = job_events();
  ASSERT_EQ(events.size(), 4u);
  std::set<std::string> saved;
  for (const auto& event : events) {
    EXPECT_TRUE(ids.contains(event["jobId"])) << event;
    EXPECT_EQ(event["status"], "completed");
    EXPECT_EQ(event["mediaType"], "image");
    EXPECT_EQ(event["model"], "served-image");
    EXPECT_TRUE(event["videos"].is_null());
    EXPECT_TRUE(event["error"].is_null());
    ASSERT_EQ(event["galleryIds"].size(), 2u);
    for (const auto& id : event["galleryIds"]) saved.insert(id);
  }
  const auto items = gallery();
  ASSERT_EQ(items.size(), 8u);
  for (const auto& item : items) {
    EXPECT_TRUE(saved.contains(item["id"]));
    EXPECT_EQ(item["provider"], "xai");
    EXPECT_EQ(item["model"], "served-image");
    EXPECT_TRUE(item["prompt"].get<std::string>().starts_with("cat "));
  }
  EXPECT_EQ(rows("SELECT * FROM usage;").size(), 4u);
}

TEST_F(ImageCommands, FailedJobsReportTheirRoadsValues) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/images/generate", Reply::json(500, R"({"error":"down"})"));
  const auto managed = ok("generate_image_async", {{"prompt", "p"}, {"provider", "openai_dalle3"}});
  runtime::wait_idle();
  auto events = job_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["jobId"], managed);
  EXPECT_EQ(events[0]["status"], "failed");
  EXPECT_EQ(events[0]["model"], "dall-e-3");
  EXPECT_TRUE(events[0]["processingTimeMs"].is_null());
  EXPECT_TRUE(events[0]["galleryIds"].is_null());
  EXPECT_TRUE(events[0]["error"].get<std::string>().starts_with("Trellion AI error: "));

  app_->shell->clear_events();
  app_->state->use_trellion->set(false);
  app_->state->xai_api_key->set("xai-key");
  fake_.on("POST", "/v1/images/generations", Reply::json(401, R"({"error":"bad key"})"));
  ok("generate_image_async", {{"prompt", "p"}, {"provider", "xai"}});
  runtime::wait_idle();
  events = job_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["status"], "failed");
  EXPECT_EQ(events[0]["model"], "");
  EXPECT_TRUE(events[0]["processingTimeMs"].is_number());
  EXPECT_FALSE(events[0]["error"].get<std::string>().empty());
  EXPECT_EQ(gallery(), json::array());
  EXPECT_TRUE(rows("SELECT * FROM usage;").empty());
}

TEST_F(ImageCommands, VisionCommandsAnswerTheirFixedRefusals) {
  const std::pair<std::string, std::string> cases[] = {
      {"vision_depth_map", "Vision.framework is only available on Apple platforms"},
      {"vision_saliency_map", "Vision.framework is only available on Apple platforms"},
      {"vision_remove_background", "Background removal is only available on Apple (iOS/macOS) and Android"}};
  for (const auto& [command, text] : cases) {
    for (const char* image : {"", "not base64", kPixel.data()}) {
      auto reply = app_->invoke(command, {{"imageBase64", image}});
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(json::parse(reply.json), text) << command;
    }
    auto missing = app_->invoke(command, json::object());
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(json::parse(missing.json), text);
  }
}

}  // namespace
}  // namespace kestrune::commands::media

namespace kestrune::commands::media {
namespace {

class ImageEdit : public ImageCommands {
 protected:
  void SetUp() override {
    ImageCommands::SetUp();
    set_xai_edit_base_url(fake_.base_url());
  }
  void TearDown() override {
    ImageCommands::TearDown();
    set_xai_edit_base_url("https://api.x.ai");
  }
  static json edit(std::string format = "png") {
    return {{"prompt", "make it blue"}, {"imageBase64", "AAAA"}, {"imageFormat", format}};
  }
};

TEST_F(ImageEdit, AlwaysXaiDirectlyWithTheUsersKey) {
  use_managed_service();  // still not the maker's service
  EXPECT_EQ(failure("edit_image", edit("JPG")), "XAI_API_KEY not set — use Trellion mode or provide a direct xAI key");
  app_->state->xai_api_key->set("xai-key");
  EXPECT_EQ(failure("edit_image", edit("JPG")), "Unsupported image format: JPG");
  fake_.on("POST", "/v1/images/edits",
           Reply::json(200, R"({"data":[{"url":"u","revised_prompt":"one"},{"b64_json":"QkJC"},)"
                            R"({"b64_json":"Q0ND","revised_prompt":"two"}]})"));
  const auto answer = ok("edit_image", edit("jpg"));
  EXPECT_EQ(answer["images"], json::parse(R"([{"base64Data":"QkJC","format":"png","index":1},)"
                                          R"({"base64Data":"Q0ND","format":"png","index":2}])"));
  EXPECT_EQ(answer["revisedPrompt"], "two");
  const auto sent = fake_.requests_to("POST", "/v1/images/edits");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer xai-key");
  const std::string model(model_catalogue::pick(model_catalogue::Provider::xai, model_catalogue::Role::image_edit));
  EXPECT_EQ(json::parse(sent[0].body),
            json::parse(R"({"model":")" + model + R"(","prompt":"make it blue","n":1,"response_format":"b64_json",)"
                        R"("image":{"url":"data:image/jpeg;base64,AAAA","type":"image_url"}})"));
  EXPECT_TRUE(fake_.requests_to("POST", "/tai/v1/images/edit").empty());
  const auto usage = rows("SELECT source, model, image_edits, images_generated FROM usage;");
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0]["image_edits"], 1);
  EXPECT_EQ(usage[0]["images_generated"], 0);
}

TEST_F(ImageEdit, ProviderFailures) {
  app_->state->xai_api_key->set("xai-key");
  const std::pair<Reply, std::string> cases[] = {
      {Reply::json(400, R"({"error":"bad image"})"), R"(xAI edit API error (400 Bad Request): {"error":"bad image"})"},
      {Reply::json(401, R"({"error":"xai-key is not valid"})"), R"(xAI edit API error (401 Unauthorized): {"error":"*** is not valid"})"},
      {Reply::text(200, "not json"), "Failed to parse edit response: "},
      // Cut short after the status: the status is reported, with the body that could not be read as "".
      {Reply::json(400, R"({"error":"bad image"})").cut(), "xAI edit API error (400 Bad Request): "},
      {Reply::json(200, R"({"items":[]})"), "Missing 'data' array in response"},
      {Reply::json(200, R"([1,2])"), "Missing 'data' array in response"},
      {Reply::json(200, R"({"data":[]})"), "No images returned from edit API"},
      {Reply::json(200, R"({"data":[{"b64_json":5}]})"), "No images returned from edit API"},
  };
  for (const auto& [reply, text] : cases) {
    fake_.on("POST", "/v1/images/edits", reply);
    EXPECT_TRUE(failure("edit_image", edit()).starts_with(text)) << text;
  }
  EXPECT_TRUE(rows("SELECT * FROM usage;").empty());
}

}  // namespace
}  // namespace kestrune::commands::media

namespace kestrune::commands::media {
namespace {

using VideoCommands = ImageCommands;

std::string service_videos(int count) {
  json videos = json::array();
  for (int i = 0; i < count; ++i)
    videos.push_back({{"base64", "AAAAAAAA"}, {"format", "mp4"}, {"size_bytes", 999}, {"index", 5}});
  return json{{"videos", videos}, {"model", "served-video"}, {"request_id", "vreq"}}.dump();
}

TEST_F(VideoCommands, ManagedRoadSendsTheTypedPromptAndTheMappedModel) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/video/generate", Reply::json(200, service_videos(2)));
  const std::pair<std::string, std::string> cases[] = {
      // The Video page's words (ui/src/views/video/commands.ts, VIDEO_PROVIDERS).
      {"grok_video", "grok-imagine-video"}, {"veo_vertex", "veo_vertex_31"},
      // Words of older releases, and one the table does not hold.
      {"veo_genai_31", "veo-3.1-generate-preview"}, {"veo_vertex_31", "veo_vertex_31"}, {"Sora", "Sora"}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto answer = ok("generate_video", {{"prompt", "waves"}, {"provider", cases[i].first},
                                              {"templateName", "film-noir"}});
    EXPECT_EQ(answer["jobId"], "vreq");
    EXPECT_EQ(answer["provider"], cases[i].first);
    EXPECT_EQ(answer["videos"][1], json::parse(R"({"base64Data":"AAAAAAAA","format":"mp4","sizeBytes":6,"index":1})"));
    const auto body = sent_body("/tai/v1/video/generate", i);
    EXPECT_EQ(body, (json{{"model", cases[i].second}, {"prompt", "waves"}, {"duration_seconds", 8}}));
  }
  const auto usage = rows("SELECT source, video_seconds FROM usage;");
  ASSERT_EQ(usage.size(), std::size(cases));
  EXPECT_EQ(usage[0]["source"], "video");
  EXPECT_EQ(usage[0]["video_seconds"], 8);
}

TEST_F(VideoCommands, ProviderAndKeyChecks) {
  EXPECT_EQ(failure("generate_video", {{"prompt", "p"}, {"provider", "runway"}}), "Unknown video provider: runway");
  EXPECT_EQ(failure("generate_video", {{"prompt", "p"}, {"provider", "grok_video"}}),
            "XAI_API_KEY not set — use Trellion mode or provide a direct xAI key");
  use_managed_service();
  EXPECT_EQ(failure("generate_video_async", {{"prompt", "p"}, {"provider", "runway"}}),
            "Unknown video provider: runway");
  EXPECT_EQ(failure("generate_video_async", {{"prompt", "p"}, {"provider", "grok_video"}}),
            "XAI_API_KEY not set — use Trellion mode or provide a direct xAI key");
  runtime::wait_idle();
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_TRUE(job_events().empty());
  EXPECT_TRUE(rows("SELECT * FROM usage;").empty());
}

// On the direct road the Sora words and Veo on the Gemini API answer in words that their services
// were shut down, and nothing is sent; a job ends in one failed event saying so.
TEST_F(VideoCommands, ShutVideoServicesSaySoAndSendNothing) {
  namespace mc = model_catalogue;
  app_->state->openai_api_key->set("oa-key");
  app_->state->gemini_api_key->set("gem-key");
  const auto said = [](mc::Service service) {
    return "Execution failed: " + *mc::service_gone(service, mc::retired_service(service).shutdown);
  };
  EXPECT_EQ(failure("generate_video", {{"prompt", "p"}, {"provider", "sora"}}), said(mc::Service::openai_videos));
  EXPECT_EQ(failure("generate_video", {{"prompt", "p"}, {"provider", "sora_pro"}}), said(mc::Service::openai_videos));
  EXPECT_EQ(failure("generate_video", {{"prompt", "p"}, {"provider", "veo_genai_31"}}), said(mc::Service::gemini_veo));
  ok("generate_video_async", {{"prompt", "p"}, {"provider", "sora"}});
  runtime::wait_idle();
  const auto events = job_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["status"], "failed");
  EXPECT_EQ(events[0]["error"], said(mc::Service::openai_videos));
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(VideoCommands, JobsSaveTheirClipsAndSendOneEventEach) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/video/generate", Reply::json(200, service_videos(1)));
  const auto first = ok("generate_video_async", {{"prompt", "waves"}, {"provider", "sora"},
                                                 {"templateName", "neon-night"}, {"durationSeconds", 5}});
  const auto second = ok("generate_video_async", {{"prompt", "rain"}, {"provider", "sora_pro"}});
  runtime::wait_idle();
  const auto events = job_events();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& event : events) {
    EXPECT_EQ(event["status"], "completed");
    EXPECT_EQ(event["mediaType"], "video");
    EXPECT_TRUE(event["images"].is_null());
    EXPECT_EQ(event["galleryIds"].size(), 1u);
  }
  // The job applies the template on the managed road too, but reports the typed prompt.
  const auto bodies = fake_.requests_to("POST", "/tai/v1/video/generate");
  std::set<std::string> prompts;
  for (const auto& sent : bodies) prompts.insert(json::parse(sent.body)["prompt"]);
  EXPECT_TRUE(prompts.contains("rain"));
  EXPECT_EQ(std::ranges::count_if(prompts, [](const std::string& p) { return p.starts_with("NEON NIGHT SCENE: waves. "); }),
            1);
  const auto items = gallery();
  ASSERT_EQ(items.size(), 2u);
  for (const auto& item : items) {
    EXPECT_EQ(item["mediaType"], "video");
    EXPECT_EQ(item["format"], "mp4");
    EXPECT_TRUE(item["prompt"] == "waves" || item["prompt"] == "rain");
  }
  EXPECT_NE(first, second);

  app_->shell->clear_events();
  fake_.on("POST", "/tai/v1/video/generate", Reply::json(500, R"({"error":"down"})"));
  ok("generate_video_async", {{"prompt", "p"}, {"provider", "sora"}});
  runtime::wait_idle();
  const auto failed = job_events();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["status"], "failed");
  EXPECT_EQ(failed[0]["model"], "");
  EXPECT_TRUE(failed[0]["videos"].is_null());
  EXPECT_TRUE(failed[0]["galleryIds"].is_null());
  EXPECT_TRUE(failed[0]["processingTimeMs"].is_number());
  EXPECT_TRUE(failed[0]["error"].get<std::string>().starts_with("Trellion AI error: "));
}

}  // namespace
}  // namespace kestrune::commands::media

namespace kestrune::commands::media {
namespace {

class SpeechCommands : public ImageCommands {
 protected:
  void SetUp() override {
    ImageCommands::SetUp();
    saved_tts_ = tts::endpoints();
    auto endpoints = saved_tts_;
    endpoints.openai = fake_.base_url();
    tts::set_endpoints(endpoints);
  }
  void TearDown() override {
    ImageCommands::TearDown();
    tts::set_endpoints(saved_tts_);
  }
  tts::Endpoints saved_tts_;
};

TEST_F(SpeechCommands, ManagedRoadSendsOnlyModelTextAndVoice) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/audio/tts",
           Reply::json(200, R"({"audio_base64":"AAAAAAAA","format":"mp3","size_bytes":999,"model":"tts-1"})"));
  const auto answer = ok("text_to_speech", {{"text", "héllo"}, {"provider", "gemini_tts"}, {"format", "wav"},
                                            {"speed", 1.5}, {"instructions", "softly"}, {"model", "openai_tts_hd"}});
  EXPECT_EQ(answer, json::parse(R"({"audioBase64":"AAAAAAAA","format":"mp3","sizeBytes":6,"provider":"trellion",)"
                                R"("model":"tts-1"})"));
  EXPECT_EQ(sent_body("/tai/v1/audio/tts"), (json{{"model", "openai_tts_hd"}, {"text", "héllo"}, {"voice", "alloy"}}));
  const auto usage = rows("SELECT source, tts_characters FROM usage;");
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0]["source"], "tts");
  EXPECT_EQ(usage[0]["tts_characters"], 6);

  fake_.on("POST", "/tai/v1/audio/tts", Reply::json(200, R"({"audio_base64":"AAAA","format":"mp3","model":"m"})"));
  EXPECT_TRUE(failure("text_to_speech", {{"text", "x"}, {"provider", "openai"}}).starts_with("Trellion AI error: "));
}

TEST_F(SpeechCommands, DirectRoadThroughTheSpeechToolkit) {
  EXPECT_EQ(failure("text_to_speech", {{"text", "x"}, {"provider", "Gemini"}}), "Unknown TTS provider: Gemini");
  app_->state->openai_api_key->set("oa-key");
  fake_.on("POST", "/v1/audio/speech", Reply::text(200, "ID3-audio", "audio/mpeg"));
  // From the day OpenAI shuts its speech endpoint down the command says so and sends nothing; the
  // toolkit's own tests drive both sides of that day.
  if (const auto gone = model_catalogue::service_gone(model_catalogue::Service::openai_speech)) {
    EXPECT_NE(failure("text_to_speech", {{"text", "hello"}, {"provider", "openai"}, {"model", "openai_tts_hd"}})
                  .find("was shut down on"),
              std::string::npos);
    EXPECT_TRUE(fake_.requests_to("POST", "/v1/audio/speech").empty());
    return;
  }
  const auto answer = ok("text_to_speech", {{"text", "hello"}, {"provider", "openai"}, {"model", "openai_tts_hd"}});
  EXPECT_EQ(answer["format"], "mp3");
  EXPECT_EQ(answer["model"], "tts-1-hd");
  EXPECT_EQ(answer["sizeBytes"], 9);
  const auto sent = fake_.requests_to("POST", "/v1/audio/speech");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer oa-key");
  EXPECT_EQ(json::parse(sent[0].body)["model"], "tts-1-hd");
  EXPECT_EQ(rows("SELECT tts_characters FROM usage;")[0]["tts_characters"], 5);
  EXPECT_DOUBLE_EQ(tts_price_per_character("tts-1-hd") * 1000, 0.03);
  EXPECT_DOUBLE_EQ(tts_price_per_character("tts-1") * 1000, 0.015);
  EXPECT_DOUBLE_EQ(tts_price_per_character("gpt-4o-mini-tts") * 1000, 0.004);
}

}  // namespace
}  // namespace kestrune::commands::media

namespace kestrune::commands::media {
namespace {

class TranscriptionCommands : public ImageCommands {
 protected:
  void SetUp() override {
    ImageCommands::SetUp();
    saved_stt_ = stt::default_base_url();
    stt::set_default_base_url(fake_.base_url());
  }
  void TearDown() override {
    ImageCommands::TearDown();
    stt::set_default_base_url(saved_stt_);
  }
  std::string audio_file(const std::string& name, const std::string& bytes) {
    const auto path = data_.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  shell::Reply transcribe(const std::string& path) { return app_->invoke("transcribe_audio_file", {{"filePath", path}}); }
  // The command's answer on a driven day, against OpenAI as it stood that day.
  shell::Reply transcribe_on(const std::string& path, std::string_view day) {
    fake_.check_requests(testing::refusing_retired_models(std::string(day)));
    auto done = transcribe_audio_file_on(*app_->state, *app_->shell->app_ptr(), path, day);
    return done ? shell::Reply::success(records::to_text(*done)) : shell::Reply::failure(done.error());
  }
  std::string saved_stt_;
};

// The model speech to text sends today when none is named: whisper-1 while OpenAI serves it, then
// the replacement OpenAI names.
std::string stt_model() {
  return model_catalogue::current_id(model_catalogue::Provider::openai, "whisper-1", model_catalogue::today_utc());
}

// A day OpenAI served whisper-1, the model with timed segments, and the day it shut it down.
constexpr std::string_view kTimedDay = "2027-01-02";
std::string whisper_shutdown() {
  const auto* whisper = model_catalogue::find(model_catalogue::Provider::openai, "whisper-1");
  return whisper ? std::string(whisper->shutdown) : std::string();
}

// The form as OpenAI reads it: each part's name, and its content for the plain fields.
std::vector<std::pair<std::string, std::string>> form_of(const fakes::ReceivedRequest& request) {
  std::vector<std::pair<std::string, std::string>> parts;
  for (const auto& part : request.files) parts.emplace_back(part.name, part.filename.empty() ? part.content : "");
  return parts;
}

TEST_F(TranscriptionCommands, FileTranscriptionOnBothRoads) {
  const auto empty = audio_file("empty.mp3", "");
  EXPECT_EQ(json::parse(transcribe(empty).json), "OpenAI API key not set — needed for OpenAI transcription");
  app_->state->openai_api_key->set("oa-key");
  EXPECT_EQ(json::parse(transcribe(empty).json), "Audio file is empty");
  const auto fifo = data_.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(json::parse(transcribe(fifo.string()).json).get<std::string>().starts_with("Failed to read audio file: "));

  // While OpenAI serves whisper-1 the editor asks it for the verbose form with timed segments.
  fake_.on("POST", "/v1/audio/transcriptions",
           Reply::json(200, R"({"text":"hi there","segments":[{"id":0,"start":0.0,"end":1.5,"text":"hi there","x":1}]})"));
  const auto path = audio_file("Clip.MP3", "ID3-bytes");
  auto reply = transcribe_on(path, kTimedDay);
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(json::parse(reply.json),
            (json{{"text", "hi there"},
                  {"segments", json::parse(R"([{"id":0,"start":0.0,"end":1.5,"text":"hi there"}])")},
                  {"model", "whisper-1"}}));
  const auto sent = fake_.requests_to("POST", "/v1/audio/transcriptions");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(form_of(sent[0]), (std::vector<std::pair<std::string, std::string>>{
                                  {"file", ""}, {"model", "whisper-1"}, {"response_format", "verbose_json"}}));
  EXPECT_EQ(sent[0].files[0].filename, "Clip.MP3");
  EXPECT_EQ(sent[0].files[0].content_type, "audio/mpeg");
  EXPECT_EQ(sent[0].files[0].content, "ID3-bytes");
  const auto usage = rows("SELECT source, model, stt_seconds FROM usage;");
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0]["source"], "video_editor_stt");
  EXPECT_EQ(usage[0]["model"], "whisper-1");
  // This command's table has no ".mpeg" or ".mpga": they go as application/octet-stream.
  for (const auto* name : {"take.mpeg", "take.MPGA", "take.m4a"}) {
    ASSERT_TRUE(transcribe(audio_file(name, "ID3-bytes")).ok) << name;
    const auto last = fake_.requests_to("POST", "/v1/audio/transcriptions").back();
    EXPECT_EQ(last.files[0].content_type,
              std::string_view(name) == "take.m4a" ? "audio/mp4" : "application/octet-stream") << name;
  }
  EXPECT_EQ(usage[0]["stt_seconds"], 1);

  fake_.on("POST", "/v1/audio/transcriptions", Reply::json(401, R"({"error":"bad key"})"));
  EXPECT_EQ(json::parse(transcribe(path).json),
            R"(OpenAI transcription API returned 401 Unauthorized: {"error":"bad key"})");
  // A refusal that echoes the key shows it as "***".
  fake_.on("POST", "/v1/audio/transcriptions", Reply::json(401, R"({"error":"Incorrect API key: oa-key"})"));
  EXPECT_EQ(json::parse(transcribe(path).json),
            R"(OpenAI transcription API returned 401 Unauthorized: {"error":"Incorrect API key: ***"})");
  fake_.on("POST", "/v1/audio/transcriptions", Reply::json(200, R"({"text":"x","segments":[{"id":0,"start":0}]})"));
  EXPECT_TRUE(json::parse(transcribe(path).json).get<std::string>().starts_with(
      "Failed to parse OpenAI transcription response: "));
  fake_.on("POST", "/v1/audio/transcriptions", Reply::json(200, R"({"text":"hi there","segments":[]})").cut());
  EXPECT_TRUE(json::parse(transcribe(path).json).get<std::string>().starts_with("Failed to read response: "));
  stt::set_default_base_url("http://127.0.0.1:1");
  EXPECT_TRUE(json::parse(transcribe(path).json).get<std::string>().starts_with("OpenAI transcription request failed: "));
  stt::set_default_base_url(fake_.base_url());

  use_managed_service();
  fake_.on("POST", "/tai/v1/audio/stt", Reply::json(200, R"({"text":"managed words","model":"whisper-1"})"));
  reply = transcribe(path);
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(json::parse(reply.json),
            json::parse(R"({"text":"managed words","segments":[{"id":0,"start":0.0,"end":0.0,"text":"managed words"}],)"
                        R"("model":"whisper-1"})"));
}

// From the day OpenAI shuts whisper-1 down no model gives timed segments: the editor asks OpenAI's
// transcription model for a form it takes and says in words that the segments are gone. The
// verbose form that model refuses is never sent.
TEST_F(TranscriptionCommands, OnceTimedSegmentsAreGoneThePlainTranscriptAndTheWordsThatSaySo) {
  app_->state->openai_api_key->set("oa-key");
  const std::string shut = whisper_shutdown();
  ASSERT_FALSE(shut.empty());
  const std::string model(model_catalogue::pick(model_catalogue::Provider::openai, model_catalogue::Role::stt, shut));
  ASSERT_FALSE(model.empty());
  fake_.on("POST", "/v1/audio/transcriptions", Reply::json(200, R"({"text":"hi there","languages":[{"code":"en"}]})"));
  const auto reply = transcribe_on(audio_file("clip.wav", "RIFF-bytes"), shut);
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_TRUE(fake_.refusals().empty());
  const auto sent = fake_.requests_to("POST", "/v1/audio/transcriptions");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(form_of(sent[0]), (std::vector<std::pair<std::string, std::string>>{
                                  {"file", ""}, {"model", model}, {"response_format", "json"}}));
  const auto answer = json::parse(reply.json);
  EXPECT_EQ(answer["text"], "hi there");
  EXPECT_EQ(answer["segments"], json::array());
  EXPECT_EQ(answer["model"], model);
  EXPECT_EQ(answer["notice"], "Timed segments are no longer offered: OpenAI shut down whisper-1, its one "
                              "transcription model that answered with timings, on " + shut +
                                  ". This transcript has no timings.");
  EXPECT_EQ(rows("SELECT model FROM usage;")[0]["model"], model);
}

// The verbose answer as its records read it: segments optional (absent or null: none), every
// segment key required, the array forms; a fault says after the command's lead-in the status and
// that the answer was not understood, never the decoder's words.
TEST_F(TranscriptionCommands, VerboseAnswersAndTheirDecodingFaults) {
  app_->state->openai_api_key->set("oa-key");
  const auto path = audio_file("clip.wav", "RIFF-bytes");
  const std::string lead = "Failed to parse OpenAI transcription response: 200 OK: the answer was not understood ";
  const std::string shape = lead + "(unexpected JSON)";
  const struct {
    std::string body;
    std::string answer;  // the command's JSON answer, or its error text
  } cases[] = {
      {R"({"text":"a","language":"en"})", R"({"text":"a","segments":[],"model":"whisper-1"})"},
      {R"({"segments":null,"text":"a"})", R"({"text":"a","segments":[],"model":"whisper-1"})"},
      {R"(["a",[[3,0.5,2,"b"]]])", R"({"text":"a","segments":[{"id":3,"start":0.5,"end":2.0,"text":"b"}],"model":"whisper-1"})"},
      {R"(["a"])", R"({"text":"a","segments":[],"model":"whisper-1"})"},
      {R"({"text":"x","segments":[{"id":0,"start":0}]})", shape},
      {R"({"text":"x","segments":[{"id":-1,"start":0,"end":1,"text":"t"}]})", shape},
      {R"({"text":"x","segments":[{"id":1.0,"start":0,"end":1,"text":"t"}]})", shape},
      {R"({"text":"x","segments":[[0,0,1]]})", shape},
      {R"({"text":"x","text":"y"})", shape},
      {R"({"segments":[]})", shape},
      {R"({"text":"x","segments":[)", lead + "(not JSON)"},
      {"[]", shape},
      {"<!doctype html><html><body>Bad gateway</body></html>", lead + "(an HTML page)"},
  };
  for (const auto& c : cases) {
    fake_.on("POST", "/v1/audio/transcriptions", Reply::json(200, c.body));
    const auto reply = transcribe_on(path, kTimedDay);
    if (c.answer.starts_with("{")) {
      ASSERT_TRUE(reply.ok) << c.body << ": " << reply.json;
      EXPECT_EQ(json::parse(reply.json), json::parse(c.answer)) << c.body;
    } else {
      ASSERT_FALSE(reply.ok) << c.body;
      EXPECT_EQ(json::parse(reply.json), c.answer) << c.body;
    }
  }
}

TEST_F(TranscriptionCommands, SpeechToTextThroughTheToolkitAndTheService) {
  app_->state->openai_api_key->set("oa-key");
  fake_.on("POST", "/v1/audio/transcriptions", Reply::text(200, "plain words"));
  auto answer = ok("speech_to_text", {{"audioBase64", "SUQz"}, {"filename", "a.wav"}});
  EXPECT_EQ(answer, (json{{"text", "plain words"}, {"format", "text"}, {"model", stt_model()}}));
  EXPECT_TRUE(failure("speech_to_text", {{"audioBase64", "SUQz"}, {"filename", "a.wav"}, {"format", "SRT"}})
                  .starts_with("Invalid input: Unsupported response format 'SRT'"));
  EXPECT_EQ(rows("SELECT source FROM usage;")[0]["source"], "stt");

  use_managed_service();
  fake_.on("POST", "/tai/v1/audio/stt", Reply::json(200, R"({"text":"served","model":"whisper-large"})"));
  answer = ok("speech_to_text", {{"audioBase64", "SUQz"}, {"filename", "a.wav"}, {"format", "srt"}, {"language", "en"}});
  EXPECT_EQ(answer, (json{{"text", "served"}, {"format", "text"}, {"model", "whisper-large"}}));
  const auto body = sent_body("/tai/v1/audio/stt");
  EXPECT_EQ(body["language"], "en");
  EXPECT_FALSE(body.contains("format"));
}

}  // namespace
}  // namespace kestrune::commands::media

namespace kestrune::commands::media {
namespace {

class VideoEdit : public ImageEdit {
 protected:
  void SetUp() override {
    ImageEdit::SetUp();
    set_video_edit_poll_interval(std::chrono::milliseconds(1));
    app_->state->xai_api_key->set("xai-key");
  }
  void TearDown() override {
    ImageEdit::TearDown();
    set_video_edit_poll_interval(std::chrono::seconds(3));
  }
  static json request(std::string format = "mov") {
    return {{"prompt", "make it night"}, {"videoBase64", "AAAA"}, {"videoFormat", format}};
  }
};

TEST_F(VideoEdit, SubmitsPollsAndAnswersTheAddress) {
  fake_.on("POST", "/v1/videos/generations", Reply::json(200, R"({"request_id":"vid-1"})"));
  fake_.on("GET", "/v1/videos/vid-1",
           {Reply::json(200, R"({"status":"pending"})"),
            Reply::json(200, R"({"status":"done","video":{"url":"https://v/1.mp4","duration":6.9}})")});
  const auto answer = ok("edit_video", request());
  EXPECT_EQ(answer["videoUrl"], "https://v/1.mp4");
  EXPECT_EQ(answer["model"], "grok-imagine-video");
  EXPECT_DOUBLE_EQ(answer["duration"].get<double>(), 6.9);
  EXPECT_EQ(json::parse(fake_.requests_to("POST", "/v1/videos/generations")[0].body),
            json::parse(R"({"model":"grok-imagine-video","prompt":"make it night",)"
                        R"("video":{"url":"data:video/quicktime;base64,AAAA"}})"));
  EXPECT_EQ(fake_.requests_to("GET", "/v1/videos/vid-1").size(), 2u);
  EXPECT_EQ(rows("SELECT video_seconds FROM usage;")[0]["video_seconds"], 6);
  EXPECT_EQ(edited_video_seconds(std::nullopt), 8u);
  EXPECT_EQ(edited_video_seconds(-2.0), 0u);
}

TEST_F(VideoEdit, Failures) {
  EXPECT_EQ(failure("edit_video", request("MP4")), "Unsupported video format: MP4");
  fake_.on("POST", "/v1/videos/generations", Reply::json(200, R"({"request_id":"vid-2"})"));
  const std::pair<Reply, std::string> cases[] = {
      {Reply::json(200, R"({"other":1})"), "Unexpected video edit status: unknown"},
      {Reply::json(200, R"({"status":"failed"})"), "Unexpected video edit status: failed"},
      {Reply::json(200, R"({"status":"expired"})"), "Video edit request expired"},
      {Reply::json(200, R"({"status":"done","video":{}})"), "Missing video URL in response"},
      {Reply::json(404, "gone"), "Poll error (404 Not Found): gone"},
      {Reply::json(401, R"({"error":"key xai-key revoked"})"), R"(Poll error (401 Unauthorized): {"error":"key *** revoked"})"},
      // Status and headers, then half the body and a closed connection.
      {Reply::json(404, "gone for good").cut(), "Poll error (404 Not Found): "},
      {Reply::json(200, R"({"status":"pending"})").cut(), "Failed to parse poll response: "},
  };
  for (const auto& [reply, text] : cases) {
    fake_.on("GET", "/v1/videos/vid-2", reply);
    const std::string said = failure("edit_video", request("mp4"));
    if (text.ends_with(": ") && text.starts_with("Failed")) EXPECT_TRUE(said.starts_with(text)) << said;
    else EXPECT_EQ(said, text);
  }
  fake_.on("POST", "/v1/videos/generations",
           {Reply::json(200, R"({"request_id":"vid-3"})").cut(), Reply::json(400, "refused here").cut()});
  EXPECT_TRUE(failure("edit_video", request("mp4")).starts_with("Failed to parse submit response: "));
  EXPECT_EQ(failure("edit_video", request("mp4")), "xAI video edit API error (400 Bad Request): ");
  fake_.on("POST", "/v1/videos/generations", Reply::json(200, R"({"id":"x"})"));
  EXPECT_EQ(failure("edit_video", request("webm")), "Missing request_id in response");
  EXPECT_TRUE(rows("SELECT * FROM usage;").empty());
}

// A page where JSON was expected, on an edit's submission or its poll, says its status and that
// the answer was not understood, never the parser's text.
TEST_F(VideoEdit, APageWhereJsonWasExpectedIsNotUnderstood) {
  const auto page = Reply::text(200, "<!doctype html><html><body>Bad gateway</body></html>", "text/html");
  fake_.on("POST", "/v1/images/edits", page);
  EXPECT_EQ(failure("edit_image", edit()),
            "Failed to parse edit response: 200 OK: the answer was not understood (an HTML page)");
  fake_.on("POST", "/v1/videos/generations", {page, Reply::json(200, R"({"request_id":"vid-4"})")});
  fake_.on("GET", "/v1/videos/vid-4", Reply::text(200, "", "text/html"));
  EXPECT_EQ(failure("edit_video", request("mp4")),
            "Failed to parse submit response: 200 OK: the answer was not understood (an HTML page)");
  EXPECT_EQ(failure("edit_video", request("mp4")),
            "Failed to parse poll response: 200 OK: the answer was not understood (an empty body)");
}

}  // namespace
}  // namespace kestrune::commands::media

namespace kestrune::commands::media {
namespace {

class TextRecognition : public ImageCommands {
 protected:
  void SetUp() override {
    ImageCommands::SetUp();
    gcloud_ = data_.path() / "gcloud";
    write_gcloud("echo ' tok-1 '");
    set_ocr_endpoints({fake_.base_url(), gcloud_.string()});
  }
  void TearDown() override {
    ImageCommands::TearDown();
    set_ocr_endpoints({});
    app_->state->gcp_project_id->set(std::nullopt);
  }
  void write_gcloud(const std::string& body) {
    std::ofstream(gcloud_) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(gcloud_, std::filesystem::perms::owner_all);
  }
  shell::Reply ocr() { return app_->invoke("extract_text_from_image", {{"base64Data", "QUJD"}, {"format", "png"}}); }
  std::string ocr_error() {
    auto reply = ocr();
    EXPECT_FALSE(reply.ok) << reply.json;
    return json::parse(reply.json).get<std::string>();
  }
  std::filesystem::path gcloud_;
  const std::string path_ = "/v1beta1/projects/proj-1/locations/global/endpoints/openapi/chat/completions";
};

TEST_F(TextRecognition, VertexRoadWithAGcloudToken) {
  EXPECT_EQ(ocr_error(), "GCP project ID not configured. Set it in Settings.");
  app_->state->gcp_project_id->set("proj-1");
  fake_.on("POST", path_, Reply::json(200, R"({"choices":[{"message":{"content":"HELLO"}}],)"
                                           R"("usage":{"prompt_tokens":12,"completion_tokens":-3}})"));
  auto reply = ocr();
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(json::parse(reply.json), "HELLO");
  const auto sent = fake_.requests_to("POST", path_);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-1");
  const auto body = json::parse(sent[0].body);
  EXPECT_EQ(body["model"], "deepseek-ai/deepseek-ocr-maas");
  EXPECT_EQ(body["max_tokens"], 8000);
  EXPECT_EQ(body["messages"][0]["content"][0]["image_url"]["url"], "data:image/png;base64,QUJD");
  const auto usage = rows("SELECT source, input_tokens, output_tokens FROM usage;");
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0]["source"], "ocr");
  EXPECT_EQ(usage[0]["input_tokens"], 12);
  EXPECT_EQ(usage[0]["output_tokens"], 0);

  const std::pair<Reply, std::string> cases[] = {
      {Reply::json(200, R"({"choices":[]})"), "OCR returned empty text — the image may not contain readable text."},
      {Reply::json(200, R"({"choices":[{"message":{"content":5}}]})"),
       "OCR returned empty text — the image may not contain readable text."},
      {Reply::json(403, "denied"), "OCR API error (403 Forbidden): denied"},
      {Reply::json(401, R"({"error":"token tok-1 expired"})"), R"(OCR API error (401 Unauthorized): {"error":"token *** expired"})"},
      {Reply::text(200, "<html>"), "Invalid OCR response JSON: "},
      {Reply::json(200, R"({"choices":[{"message":{"content":"HELLO"}}]})").cut(), "Failed to read OCR response: "},
  };
  for (const auto& [answer, text] : cases) {
    fake_.on("POST", path_, answer);
    EXPECT_TRUE(ocr_error().starts_with(text)) << text;
  }
  write_gcloud("echo 'not signed in' >&2; exit 1");
  EXPECT_EQ(ocr_error(), "gcloud auth failed: not signed in\n. Run `gcloud auth login` first.");
  write_gcloud("echo");
  EXPECT_EQ(ocr_error(), "gcloud returned empty access token");
  EXPECT_EQ(rows("SELECT * FROM usage;").size(), 1u);
}

TEST_F(TextRecognition, APageWhereJsonWasExpectedIsNotUnderstood) {
  app_->state->gcp_project_id->set("proj-1");
  fake_.on("POST", path_, Reply::text(200, "<!doctype html><html><body>Bad gateway</body></html>", "text/html"));
  EXPECT_EQ(ocr_error(), "Invalid OCR response JSON: 200 OK: the answer was not understood (an HTML page)");
}

TEST_F(TextRecognition, ManagedRoad) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/vision/ocr", Reply::json(200, R"({"ocr":{"text":"served text"},"model":"ocr-1"})"));
  auto reply = ocr();
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(json::parse(reply.json), "served text");
  EXPECT_EQ(sent_body("/tai/v1/vision/ocr"),
            (json{{"image_base64", "data:image/png;base64,QUJD"}, {"profile", "ocr"}}));
  fake_.on("POST", "/tai/v1/vision/ocr", Reply::json(200, R"({"model":"ocr-1"})"));
  EXPECT_EQ(ocr_error(), "OCR returned empty text — the image may not contain readable text.");
  EXPECT_EQ(rows("SELECT model FROM usage;").size(), 1u);
}

// The addresses the commands themselves post to, set the way the providers document them, with
// their "/v1": each request path carries the version once. (The toolkits use the base they are
// given unchanged.)
TEST_F(TranscriptionCommands, AddressesEndingInTheVersionAreCalledWithItOnce) {
  app_->state->xai_api_key->set("xai-key");
  app_->state->openai_api_key->set("oa-key");
  stt::set_default_base_url(fake_.base_url() + "/v1");
  set_xai_edit_base_url(fake_.base_url() + "/v1/");
  fake_.on("POST", "/v1/images/edits", Reply::json(200, R"({"data":[{"b64_json":"QkJC"}]})"));
  fake_.on("POST", "/v1/audio/transcriptions", Reply::json(200, R"({"text":"hi","segments":[]})"));
  const std::string clip = audio_file("clip.mp3", "ID3-bytes");
  {
    const auto before = fake_.requests().size();
    ok("edit_image", {{"prompt", "blue"}, {"imageBase64", "AAAA"}, {"imageFormat", "png"}});
    const auto sent = fake_.requests();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().path, "/v1/images/edits");
  }
  const auto before = fake_.requests().size();
  const auto reply = transcribe(clip);
  EXPECT_TRUE(reply.ok) << reply.json;
  const auto sent = fake_.requests();
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ(sent.back().path, "/v1/audio/transcriptions");
  set_xai_edit_base_url("https://api.x.ai");
}

}  // namespace
}  // namespace kestrune::commands::media
