#pragma once
// The managed state of realtime voice: at most one live session, held in three slots, each behind
// its own lock. The slot handles live from start-up to exit; only their contents change, so a
// task that took a slot at start keeps pointing at the live one.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/websocket_client.h"
#include "trellion/sdk/realtime.h"

namespace kestrune::commands::voice {

// The direct session's socket; every writer holds the lock for its whole send.
struct VoiceSocketSlot {
  std::mutex mutex;
  std::shared_ptr<net::WebSocketClient> socket;
};

// The managed session's sender (its socket is the reader task's).
struct SdkSessionSlot {
  std::mutex mutex;
  std::shared_ptr<::trellion::sdk::RealtimeSender> sender;
};

// The reader task of the live session: abort by stop request; `finished` tells tests it ended.
struct ReaderTask {
  std::stop_source stop;
};
struct ReaderSlot {
  std::mutex mutex;
  std::shared_ptr<ReaderTask> task;
};

struct VoiceState {
  static constexpr std::string_view kStateKey = "voiceState";

  std::shared_ptr<VoiceSocketSlot> ws_sender = std::make_shared<VoiceSocketSlot>();
  std::shared_ptr<SdkSessionSlot> sdk_session = std::make_shared<SdkSessionSlot>();
  std::shared_ptr<ReaderSlot> reader_task = std::make_shared<ReaderSlot>();
};

// Empties the three slots in order: the direct socket is closed (close handshake; a failure is
// logged), the managed sender dropped, the reader task aborted (not awaited). The reader is told
// to stop before the socket closes, so it never runs its end-of-session steps.
void voice_session_shutdown(VoiceState& state);

}  // namespace kestrune::commands::voice
