// Speech to text, text to speech and music: the requests as sent, the replies with the response
// metadata folded in.

#include <gtest/gtest.h>

#include "service_fixture.h"
#include "trellion/sdk/audio.h"

namespace trellion::sdk {
namespace {

using kestrune::fakes::Reply;
using testing::ServiceFixture;

Reply with_meta(std::string body) {
  return Reply::json(200, std::move(body))
      .header("X-TAI-Request-Id", "hdr-id")
      .header("X-TAI-Cost-Ticks", "12")
      .header("X-TAI-Model", "hdr-model");
}

TEST(AudioRequests, WriteOnlyTheMembersThatAreSet) {
  EXPECT_EQ(records::to_text(SpeechToTextRequest{"whisper-1", "QUJD"}), R"({"model":"whisper-1","audio_base64":"QUJD"})");
  EXPECT_EQ(records::to_text(SpeechToTextRequest{"m", "A", {}, "de"}), R"({"model":"m","audio_base64":"A","language":"de"})");
  EXPECT_EQ(records::to_text(SpeechToTextRequest{"m", "A", "a.wav", "de"}),
            R"({"model":"m","audio_base64":"A","filename":"a.wav","language":"de"})");
  EXPECT_EQ(records::to_text(TextToSpeechRequest{"tts-1", "hi", "alloy", {}, 1.0}),
            R"({"model":"tts-1","text":"hi","voice":"alloy","speed":1.0})");
  EXPECT_EQ(records::to_text(TextToSpeechRequest{"tts-1", "hi", {}, {}, std::numeric_limits<double>::infinity()}),
            R"({"model":"tts-1","text":"hi","speed":null})");
  EXPECT_EQ(records::to_text(TextToSpeechRequest{"tts-1", ""}), R"({"model":"tts-1","text":""})");
  EXPECT_EQ(records::to_text(ServiceMusicRequest{"lyria-2", "calm", -5}),
            R"({"model":"lyria-2","prompt":"calm","duration_seconds":-5})");
  EXPECT_EQ(records::to_text(ServiceMusicRequest{"lyria-2", "calm"}), R"({"model":"lyria-2","prompt":"calm"})");
}

TEST(AudioOperations, FoldTheMetadataIntoTheReply) {
  ServiceFixture f;
  f.server.on("POST", "/tai/v1/audio/stt",
              {with_meta(R"({"text":"hello","model":"whisper-1"})"),
               with_meta(R"({"text":"hello","model":"","cost_ticks":3,"request_id":"own"})")});
  auto folded = speech_to_text(f.client, SpeechToTextRequest{"whisper-1", "QUJD"});
  ASSERT_TRUE(folded) << folded.error().text();
  EXPECT_EQ(folded->request_id, "hdr-id");
  EXPECT_EQ(folded->cost_ticks, 12);
  EXPECT_EQ(folded->model, "whisper-1");
  auto own = speech_to_text(f.client, SpeechToTextRequest{"whisper-1", "QUJD"});
  ASSERT_TRUE(own);
  EXPECT_EQ(own->request_id, "own");
  EXPECT_EQ(own->cost_ticks, 3);
  EXPECT_EQ(own->model, "");  // the model header never replaces the reply's own

  f.server.on("POST", "/tai/v1/audio/tts",
              with_meta(R"({"audio_base64":"AAAA","format":"mp3","size_bytes":3,"model":"tts-1"})"));
  auto speech = text_to_speech(f.client, TextToSpeechRequest{"tts-1", "hi"});
  ASSERT_TRUE(speech);
  EXPECT_EQ(speech->audio_base64, "AAAA");
  EXPECT_EQ(speech->cost_ticks, 12);

  f.server.on("POST", "/tai/v1/audio/music", Reply::json(200, "{}"));
  auto music = generate_music(f.client, ServiceMusicRequest{"lyria-2", "calm"});
  ASSERT_TRUE(music);
  EXPECT_TRUE(music->audio_clips.empty());
  EXPECT_EQ(music->request_id, "");
  EXPECT_EQ(music->cost_ticks, 0);
  EXPECT_EQ(f.server.requests_to("POST", "/tai/v1/audio/music").at(0).body, R"({"model":"lyria-2","prompt":"calm"})");
}

TEST(AudioReplies, DecodeByTheirRules) {
  struct Case {
    std::string body;
    bool decodes;
  };
  const std::vector<Case> stt = {
      {R"({"text":"t","model":"m"})", true},
      {R"({"text":"t"})", false},
      {R"({"text":"t","model":"m","cost_ticks":null})", false},
      {R"({"text":"t","model":"m","cost_ticks":1.0})", false},
  };
  for (const auto& c : stt) EXPECT_EQ(records::from_text<SpeechToTextResponse>(c.body).has_value(), c.decodes) << c.body;
  const std::vector<Case> tts = {
      {R"({"audio_base64":"A","format":"mp3","size_bytes":1,"model":"m"})", true},
      {R"({"audio_base64":"A","format":"mp3","model":"m"})", false},
      {R"({"audio_base64":"A","format":"mp3","size_bytes":12.0,"model":"m"})", false},
  };
  for (const auto& c : tts) EXPECT_EQ(records::from_text<TextToSpeechResponse>(c.body).has_value(), c.decodes) << c.body;
  const std::vector<Case> music = {
      {R"({"audio_clips":[{"base64":"A"}],"extra":{"k":1}})", true},
      {R"({"audio_clips":[{"base64":"A"},{"format":"mp3"}]})", false},
      {R"({"audio_clips":[{"base64":"A","index":3000000000}]})", false},
      {R"({"audio_clips":null})", false},
  };
  for (const auto& c : music) EXPECT_EQ(records::from_text<MusicResponse>(c.body).has_value(), c.decodes) << c.body;
  auto clip = records::from_text<MusicResponse>(R"({"audio_clips":[{"base64":"A"}]})")->audio_clips.at(0);
  EXPECT_EQ(clip.format, "");
  EXPECT_EQ(clip.size_bytes, 0);
  EXPECT_EQ(clip.index, 0);
}

}  // namespace
}  // namespace trellion::sdk
