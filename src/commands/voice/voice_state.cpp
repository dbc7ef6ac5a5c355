#include "commands/voice/voice_state.h"

#include "base/logger.h"

namespace kestrune::commands::voice {

void voice_session_shutdown(VoiceState& state) {
  {
    std::lock_guard lock(state.reader_task->mutex);
    if (state.reader_task->task) state.reader_task->task->stop.request_stop();
  }
  {
    std::lock_guard lock(state.ws_sender->mutex);
    if (auto socket = std::move(state.ws_sender->socket)) {
      if (auto closed = socket->close(); !closed)
        base::logger_for("kestrune_lib::commands::voice")->warn("Failed to close voice WebSocket: {}", closed.error().message);
    }
  }
  {
    std::lock_guard lock(state.sdk_session->mutex);
    state.sdk_session->sender.reset();
  }
  std::lock_guard lock(state.reader_task->mutex);
  if (auto task = std::move(state.reader_task->task)) task->stop.request_stop();
}

}  // namespace kestrune::commands::voice
