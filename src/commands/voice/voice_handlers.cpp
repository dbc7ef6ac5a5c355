// The voice commands' handlers: each binds its arguments and states to its body.
#include "commands/voice/grok_voice_send.h"
#include "commands/voice/voice_command_table.h"
#include "commands/voice/voice_records.h"
#include "commands/voice/voice_session.h"
#include "shell/app_handle.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::voice {

const shell::Command voice_session_start_command = shell::bind<[](const VoiceStartArgs& args, shell::AppHandle& app,
                                                                  state::AppState& state, VoiceState&) {
  // The shell supplies the state (refusing the call when it is not registered); the task keeps it shared.
  return voice_session_start(args.config, app, state, app.state<VoiceState>());
}>;
const shell::Command voice_session_stop_command =
    shell::bind<[](shell::AppHandle& app, VoiceState& voice_state) { voice_session_stop(app, voice_state); }>;
const shell::Command voice_send_text_command = shell::bind<[](const VoiceTextArgs& args, VoiceState& voice_state) {
  return voice_send_text(voice_state, args.text);
}>;
const shell::Command voice_send_audio_command = shell::bind<[](const VoiceAudioArgs& args, VoiceState& voice_state) {
  return voice_send_audio(voice_state, args.audio);
}>;
const shell::Command voice_send_function_result_command =
    shell::bind<[](const VoiceFunctionResultArgs& args, VoiceState& voice_state) {
      return voice_send_function_result(voice_state, args.call_id, args.output);
    }>;
const shell::Command voice_list_sessions_command =
    shell::bind<[](const VoiceSandboxArgs& args) { return voice_list_sessions(args.sandbox_path); }>;
const shell::Command voice_get_transcript_command = shell::bind<[](const VoiceTranscriptArgs& args) {
  return voice_get_transcript(args.sandbox_path, args.session_id);
}>;
const shell::Command voice_delete_session_command = shell::bind<[](const VoiceTranscriptArgs& args) {
  return voice_delete_session(args.sandbox_path, args.session_id);
}>;
const shell::Command grok_voice_send_command =
    shell::bind<[](const GrokVoiceArgs& args, state::AppState& state) { return grok_voice_send(args.request, state); }>;

}  // namespace kestrune::commands::voice
