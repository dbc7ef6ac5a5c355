#pragma once
// The bridge's WebSocket side: the broadcast channel, the client sessions (first frame, token
// check or pairing, the authenticated loop) and the dispatch of a device's messages.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/remote_bridge/remote_bridge.h"
#include "state/question_owner.h"

namespace kestrune::shell {
class AppHandle;
}
namespace kestrune::net {
class WebSocketServer;
class WebSocketServerConnection;
}

namespace kestrune::commands::remote_bridge {

std::string kill_switch_name(std::uint8_t state);

// One session's waiting broadcast texts, at most 256 of them (a session that falls behind loses
// the oldest): a session takes the next one only once the one before has been written.
struct SessionInbox {
  static constexpr std::size_t kBroadcastRoom = 256;
  std::mutex mutex;
  std::deque<std::string> broadcasts;
  // Told (on the sending thread, outside the lock) that a text came; set before subscribing.
  std::function<void()> wake;
};

// The channel of texts sent to every authenticated session of one server run.
class BroadcastChannel {
 public:
  void subscribe(const std::shared_ptr<SessionInbox>& inbox);
  void unsubscribe(const SessionInbox* inbox);
  // How many sessions it reached.
  std::size_t send(const std::string& text);

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<SessionInbox>> inboxes_;
};

// The running listener and the open sessions, so that stopping the bridge or removing a device
// can end them.
struct BridgeServer {
  std::unique_ptr<net::WebSocketServer> listener;
  std::shared_ptr<BroadcastChannel> channel;
};

struct SessionOptions {
  std::chrono::milliseconds first_frame_limit{10'000};
};

// The reply to one frame of an authenticated device (its id and the pairing it logged in as), if
// any.
std::optional<std::string> bridge_handle_message(std::string_view text, const state::DevicePairing& device,
                                                 const std::string& device_name, RemoteBridge& bridge,
                                                 shell::AppHandle& app);

// Runs one connection to its end: the first frame, then the authenticated loop, each step on the
// connection's I/O thread as frames, broadcasts and finished sends come; returns at once.
void bridge_client_session(std::shared_ptr<net::WebSocketServerConnection> connection,
                           std::shared_ptr<RemoteBridge> bridge, std::shared_ptr<shell::AppHandle> app,
                           std::shared_ptr<BroadcastChannel> channel, SessionOptions options);

// Ends every open session of `device_id`, or all of them when it is nothing.
void end_sessions(RemoteBridge& bridge, const std::optional<std::string>& device_id);

// Sends `message` to every session of the running server; nothing when none runs.
void broadcast(RemoteBridge& bridge, const BridgeMessage& message);

// Sends `text` to every open session of the pairing `pairing` (not to another pairing under the
// same device id); how many there were.
std::size_t send_to_pairing(RemoteBridge& bridge, const std::string& pairing, const std::string& text);

// Takes the question `request_id` out of those put to devices: the pairing it was put to, when it
// was put to one (and to `pairing`, when given).
std::optional<std::string> take_question(RemoteBridge& bridge, const std::string& request_id,
                                         const std::optional<std::string>& pairing);
// Forgets the questions put to `pairing` (a removed device's).
void drop_questions(RemoteBridge& bridge, const std::string& pairing);

}  // namespace kestrune::commands::remote_bridge
