#pragma once
// The media area's slice of the command table: image generation (at once and as a background
// job), video generation (the same two ways), music, the xAI image and video edits, the multi-provider image edit, speech synthesis and transcription, text recognition, and the vision commands this desktop build refuses.

#include "shell/command.h"

namespace kestrune::commands::media {

extern const shell::Command edit_image_command, generate_music_command, edit_video_command, extract_text_from_image_command, generate_image_command, generate_video_command,
    generate_video_async_command, text_to_speech_command, speech_to_text_command, transcribe_audio_file_command, generate_image_async_command, image_edit_multi_command, image_edit_multi_async_command, vision_depth_map_command,
    vision_saliency_map_command, vision_remove_background_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"edit_image", shell::Kind::Async, &edit_image_command},
    {"edit_video", shell::Kind::Async, &edit_video_command},
    {"extract_text_from_image", shell::Kind::Async, &extract_text_from_image_command},
    {"generate_image", shell::Kind::Async, &generate_image_command},
    {"generate_image_async", shell::Kind::Async, &generate_image_async_command},
    {"generate_music", shell::Kind::Async, &generate_music_command},
    {"generate_video", shell::Kind::Async, &generate_video_command},
    {"generate_video_async", shell::Kind::Async, &generate_video_async_command},
    {"image_edit_multi", shell::Kind::Async, &image_edit_multi_command},
    {"image_edit_multi_async", shell::Kind::Async, &image_edit_multi_async_command},
    {"speech_to_text", shell::Kind::Async, &speech_to_text_command},
    {"text_to_speech", shell::Kind::Async, &text_to_speech_command},
    {"transcribe_audio_file", shell::Kind::Async, &transcribe_audio_file_command},
    {"vision_depth_map", shell::Kind::Async, &vision_depth_map_command},
    {"vision_remove_background", shell::Kind::Async, &vision_remove_background_command},
    {"vision_saliency_map", shell::Kind::Async, &vision_saliency_map_command},
};

}  // namespace kestrune::commands::media
