#pragma once
// Realtime voice sessions: the addresses and waits (settings, so tests aim at loopback fakes),
// the tool context of a direct session, and the operations shared by the commands, the reader
// tasks and the tool runs.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "commands/voice/voice_session_config.h"
#include "commands/voice/voice_state.h"
#include "commands/voice/voice_transcript.h"
#include "state/maker_service.h"
#include "state/permission_channel.h"
#include "trellion/sdk/client.h"

namespace kestrune::shell {
class AppHandle;
}
namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::voice {

struct VoiceEndpoints {
  std::string xai_realtime = "wss://api.x.ai/v1/realtime";
  std::string xai_http = "https://api.x.ai/v1";
  std::string maker_base = state::maker_service_base_url();
  std::string maker_realtime;  // empty: maker_base with the WebSocket scheme, then "/v1/realtime"
  std::optional<std::string> ca_file;  // a further trust anchor for wss
  std::chrono::milliseconds direct_connect{15'000};
  std::chrono::milliseconds managed_connect{10'000};
  std::chrono::milliseconds send_timeout{30'000};
  std::chrono::milliseconds permission_wait{300'000};
  std::chrono::seconds command_timeout{30};
  std::chrono::milliseconds usage_report_timeout{30'000};
};
VoiceEndpoints voice_endpoints();
void set_voice_endpoints(VoiceEndpoints endpoints);

// What a direct session's tool runs need; present only with tools enabled.
struct VoiceToolContext {
  std::string sandbox;
  std::string api_key;
  std::string http_base;
  std::optional<std::string> openai_api_key;
  std::optional<std::string> gemini_api_key;
  std::optional<std::string> image_model;
  std::optional<std::string> video_model;
  std::shared_ptr<state::PermissionChannel> permission_channel;
  std::shared_ptr<VoiceSocketSlot> sender;
};

// The maker's key and base address, for the usage report of a session through its endpoint.
using VoiceUsagePair = std::pair<std::string, std::string>;

struct VoiceLoopInputs {
  std::shared_ptr<shell::AppHandle> app;
  std::optional<VoiceSessionLog> log;
  std::optional<VoiceToolContext> tools;
  std::optional<VoiceUsagePair> usage;
  std::shared_ptr<net::WebSocketClient> socket;
  std::shared_ptr<VoiceSocketSlot> sender;
  std::stop_token stop;
};

// Reads the direct session's server events until the connection ends or the task is stopped.
void voice_event_loop(VoiceLoopInputs inputs);

// Forwards each managed session's server message as "voice-event", then ends it on the service.
struct ManagedTaskInputs {
  std::shared_ptr<shell::AppHandle> app;
  std::string session_id;
  std::shared_ptr<net::WebSocketClient> socket;
  std::shared_ptr<const ::trellion::sdk::TrellionClient> client;
  std::shared_ptr<VoiceState> voice_state;
  std::stop_token stop;
};
void voice_session_task(ManagedTaskInputs inputs);
// The "voice-event" payload of one managed server message.
nlohmann::json managed_event_payload(std::string_view message);

// The session instructions sent on the direct way.
std::string session_instructions(const VoiceSessionConfig& config);
// The direct way's "session.update".
nlohmann::json direct_session_update(const VoiceSessionConfig& config);

std::expected<std::string, std::string> voice_session_start(const VoiceSessionConfig& config, shell::AppHandle& app,
                                                            state::AppState& state,
                                                            const std::shared_ptr<VoiceState>& voice_state);
void voice_session_stop(shell::AppHandle& app, VoiceState& voice_state);

std::expected<void, std::string> voice_send_text(VoiceState& voice_state, std::string_view text);
std::expected<void, std::string> voice_send_audio(VoiceState& voice_state, std::string_view audio);
std::expected<void, std::string> voice_send_function_result(VoiceState& voice_state, std::string_view call_id,
                                                            std::string_view output);
// The "conversation.item.create" message carrying a function's output, compact, its members in
// the order the realtime service documents them (type, then item: type, call_id, output).
std::string function_output_message(std::string_view call_id, std::string_view output);
// The function output and a request to continue, under the slot's lock.
std::expected<void, std::string> voice_send_tool_result(VoiceSocketSlot& slot, std::string_view call_id,
                                                        std::string_view output);

// Runs one call in the sandbox, reports it and sends the result to the model.
void voice_tool_call(std::string_view name, std::string_view call_id, std::string_view arguments,
                     const VoiceToolContext& context, shell::AppHandle& app, VoiceSessionLog* log);
std::string truncate_tool_output(std::string_view text);

}  // namespace kestrune::commands::voice
