/*
 * Sends speech-to-text, text-to-speech and music requests, each as a retrying POST to its own
 * path. The functions differ only in path and record types; the response metadata is folded into
 * the reply, so callers get one struct with everything in it.
 */
#include "trellion/sdk/audio.h"

namespace trellion::sdk {

std::expected<SpeechToTextResponse, Error> speech_to_text(const TrellionClient& client,
                                                          const SpeechToTextRequest& request) {
  return with_meta_folded(post_with_retry<SpeechToTextResponse>(client, "/tai/v1/audio/stt", request));
}

std::expected<TextToSpeechResponse, Error> text_to_speech(const TrellionClient& client,
                                                          const TextToSpeechRequest& request) {
  return with_meta_folded(post_with_retry<TextToSpeechResponse>(client, "/tai/v1/audio/tts", request));
}

std::expected<MusicResponse, Error> generate_music(const TrellionClient& client, const ServiceMusicRequest& request) {
  return with_meta_folded(post_with_retry<MusicResponse>(client, "/tai/v1/audio/music", request));
}

}  // namespace trellion::sdk
