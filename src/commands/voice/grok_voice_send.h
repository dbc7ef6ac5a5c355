#pragma once
// One spoken reply without a session, through the toolkit's voice tool and the user's xAI key.

#include <expected>
#include <string>

#include "commands/voice/voice_records.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::voice {

std::expected<VoiceResponse, std::string> grok_voice_send(const VoiceRequest& request, state::AppState& state);

}  // namespace kestrune::commands::voice
