#pragma once
// Realtime voice sessions, their transcripts, and the one-shot voice turn. The area's slice of
// the command table.

#include "shell/command.h"

namespace kestrune::commands::voice {

extern const shell::Command voice_session_start_command, voice_session_stop_command, voice_send_text_command,
    voice_send_audio_command, voice_send_function_result_command, voice_list_sessions_command,
    voice_get_transcript_command, voice_delete_session_command, grok_voice_send_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"grok_voice_send", shell::Kind::Async, &grok_voice_send_command},
    {"voice_delete_session", shell::Kind::Async, &voice_delete_session_command},
    {"voice_get_transcript", shell::Kind::Async, &voice_get_transcript_command},
    {"voice_list_sessions", shell::Kind::Async, &voice_list_sessions_command},
    {"voice_send_audio", shell::Kind::Async, &voice_send_audio_command},
    {"voice_send_function_result", shell::Kind::Async, &voice_send_function_result_command},
    {"voice_send_text", shell::Kind::Async, &voice_send_text_command},
    {"voice_session_start", shell::Kind::Async, &voice_session_start_command},
    {"voice_session_stop", shell::Kind::Async, &voice_session_stop_command},
};

}  // namespace kestrune::commands::voice
