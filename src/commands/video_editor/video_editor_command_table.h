#pragma once
// The video editor. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::video_editor {

extern const shell::Command render_video_command, check_ffmpeg_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"check_ffmpeg", shell::Kind::Async, &check_ffmpeg_command},
    {"render_video", shell::Kind::Async, &render_video_command},
};

}  // namespace kestrune::commands::video_editor
