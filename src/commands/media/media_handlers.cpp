// The media commands' handlers.
#include "commands/media/image_commands.h"
#include "commands/media/image_edit.h"
#include "commands/media/image_edit_multi.h"
#include "commands/media/media_command_table.h"
#include "commands/media/music_commands.h"
#include "commands/media/speech_commands.h"
#include "commands/media/text_recognition.h"
#include "commands/media/transcription_commands.h"
#include "commands/media/video_commands.h"
#include "commands/media/video_edit.h"
#include "commands/media/vision_commands.h"
#include "shell/bind.h"

namespace kestrune::commands::media {

const shell::Command generate_image_command =
    shell::bind<[](ImageRequestArgs args, state::AppState& state, shell::AppHandle& app) {
      return generate_image(state, app, args.request);
    }>;
const shell::Command generate_image_async_command =
    shell::bind<[](ImageRequestArgs args, state::AppState& state, shell::AppHandle& app) {
      return generate_image_async(state, app, args.request);
    }>;
const shell::Command edit_image_command = shell::bind<[](ImageEditArgs args, state::AppState& state) {
  return edit_image(state, args.request);
}>;
const shell::Command image_edit_multi_command =
    shell::bind<[](ImageEditMultiArgs args, state::AppState& state) { return image_edit_multi(state, args.request); }>;
const shell::Command image_edit_multi_async_command =
    shell::bind<[](ImageEditMultiArgs args, state::AppState& state, shell::AppHandle& app) {
      return image_edit_multi_async(state, app, args.request);
    }>;
const shell::Command generate_music_command =
    shell::bind<[](MusicRequestArgs args, state::AppState& state, shell::AppHandle& app) {
      return generate_music(state, app, args.request);
    }>;
const shell::Command generate_video_command =
    shell::bind<[](VideoRequestArgs args, state::AppState& state, shell::AppHandle& app) {
      return generate_video(state, app, args.request);
    }>;
const shell::Command generate_video_async_command =
    shell::bind<[](VideoRequestArgs args, state::AppState& state, shell::AppHandle& app) {
      return generate_video_async(state, app, args.request);
    }>;
const shell::Command text_to_speech_command =
    shell::bind<[](TtsRequestArgs args, state::AppState& state, shell::AppHandle& app) {
      return text_to_speech(state, app, args.request);
    }>;
const shell::Command speech_to_text_command =
    shell::bind<[](SttRequestArgs args, state::AppState& state, shell::AppHandle& app) {
      return speech_to_text(state, app, args.request);
    }>;
const shell::Command transcribe_audio_file_command =
    shell::bind<[](TranscribeFileArgs args, state::AppState& state, shell::AppHandle& app) {
      return transcribe_audio_file(state, app, args.file_path);
    }>;
const shell::Command edit_video_command = shell::bind<[](VideoEditArgs args, state::AppState& state) {
  return edit_video(state, args.request);
}>;
const shell::Command extract_text_from_image_command =
    shell::bind<[](TextRecognitionArgs args, state::AppState& state, shell::AppHandle& app) {
      return extract_text_from_image(state, app, args.base64_data, args.format);
    }>;
const shell::Command vision_depth_map_command =
    shell::bind<[](VisionImageArgs) -> std::expected<void, std::string> {
      return std::unexpected(std::string(kVisionUnavailable));
    }>;
const shell::Command vision_saliency_map_command =
    shell::bind<[](VisionImageArgs) -> std::expected<void, std::string> {
      return std::unexpected(std::string(kVisionUnavailable));
    }>;
const shell::Command vision_remove_background_command =
    shell::bind<[](VisionImageArgs) -> std::expected<void, std::string> {
      return std::unexpected(std::string(kBackgroundRemovalUnavailable));
    }>;

}  // namespace kestrune::commands::media
