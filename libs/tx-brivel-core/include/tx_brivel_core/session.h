#pragma once
// The desktop's one relay session: its identity, the paired device, the state, the transport and
// the queue of messages received from the peer (256 at most; a full queue holds the receive loop
// back). connect joins the room of the two device ids, sends Hello and starts the receive loop.
// The loop drops a frame whose type byte is not the kind sealed inside it, and a frame this side
// sealed itself (its sender mark, below), as the relay can alter the one and send back the other.
// A receive error (anything but the far side closing the link) does not end the session: the loop
// joins the room again by itself, waiting 1 s before the first try and twice as long after each
// failed one, 60 s at most, until it is back, stopped, or the relay refuses the pairing.

#include <chrono>
#include <cstdint>
#include <deque>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "tx_brivel_core/codes.h"
#include "tx_brivel_core/crypto.h"
#include "tx_brivel_core/error.h"
#include "tx_brivel_core/identity.h"
#include "tx_brivel_core/messages.h"
#include "tx_brivel_core/transport.h"

namespace tx_brivel_core {

enum class SessionState : std::uint8_t {
  Unpaired = 0,
  PairingStarted = 1,
  Paired = 2,
  Connected = 3,
  Reconnecting = 4,
  Transferring = 5,
  Disconnected = 6,
};
std::string_view session_state_name(SessionState state);

struct PairedPeer {
  std::string name;
  std::string relay_url;
  Bytes16 device_id{};
  Bytes32 public_key{};
  SessionKey session_key;
};

// 24 lowercase hex digits: the first 12 bytes of BLAKE3 over the smaller id, then the larger.
std::string relay_room_id(const Bytes16& a, const Bytes16& b);

inline constexpr std::size_t kIncomingCapacity = 256;

// The waits before the attempts of one reconnection: 1 s, doubling, at most 60 s.
inline constexpr std::chrono::seconds kFirstReconnectWait{1};
inline constexpr std::chrono::seconds kLongestReconnectWait{60};
std::chrono::seconds reconnect_wait(unsigned failed_attempts);

// How the receive loop waits before an attempt: false when `stop` came first. The clock's own
// wait unless a test puts another.
using ReconnectWait = std::function<bool(std::chrono::seconds wait, std::stop_token stop)>;
bool wait_on_clock(std::chrono::seconds wait, std::stop_token stop);

// The reconnection under way: how long the coming attempt waits in all, and when it starts.
struct Reconnection {
  std::chrono::seconds wait{0};
  std::chrono::steady_clock::time_point at;
};

// Every sealed message names its sender in one more envelope member, which the peer's reader
// skips: {"type":…,"data":…,"from":"<sender's device id, hex>"}. The pairing's one key seals
// both directions, so this is how a side knows a frame of its own that the relay sent back.
inline constexpr std::string_view kSenderMember = "from";
// The text a side seals for `message`: its compact text with the sender member last.
std::string sender_mark(const Bytes16& device_id);
std::string sealed_text(const AgentMessage& message, std::string_view mark);

// A message the peer sealed, with the seal's nonce in lowercase hex: no two seals share one, and
// the relay cannot change it without breaking the seal, so it names the frame (a frame played
// again carries the same).
struct SealedMessage {
  AgentMessage message;
  std::string seal;
};

// The incoming messages of one connection. Closed when the link ends, so a reader learns of it.
class MessageQueue {
 public:
  explicit MessageQueue(std::size_t capacity) : capacity_(capacity) {}
  // Waits while full; once `stop` is requested the message goes in all the same, since a frame
  // already received is never dropped. False when the queue is closed.
  bool push(SealedMessage message, std::stop_token stop);
  // Nothing when the queue is closed and drained, or when `stop` is requested.
  std::optional<SealedMessage> pop(std::stop_token stop);
  void close();
  std::size_t size() const;

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<SealedMessage> messages_;
  bool closed_ = false;
};

class BrivelSession {
 public:
  BrivelSession(std::shared_ptr<const Identity> identity, std::string relay_url,
                std::unique_ptr<Transport> transport = nullptr);
  ~BrivelSession();
  BrivelSession(const BrivelSession&) = delete;
  BrivelSession& operator=(const BrivelSession&) = delete;

  // Joins the peer's relay at "{relay}/connect/{room}". A receive loop still running from an
  // earlier connect is stopped first.
  Result<void> connect();
  Result<void> accept_pairing(const QrPairingData& data);
  Result<void> disconnect();
  void unpair();
  Result<void> send_message(const AgentMessage& message);
  Result<void> send_event(const AgentMessage& message) { return send_message(message); }
  // ConnectionClosed once the current connection's queue has ended (or `stop` was requested).
  Result<AgentMessage> recv_message(std::stop_token stop = {});
  // The same, with the seal that names the frame.
  Result<SealedMessage> recv_sealed(std::stop_token stop = {});
  void set_paired_peer(PairedPeer peer);
  std::optional<PairedPeer> paired_peer() const;
  SessionState state() const;
  // While the loop waits to join the room again; nothing otherwise.
  std::optional<Reconnection> reconnection() const;
  // Takes effect from the next wait.
  void set_reconnect_wait(ReconnectWait wait);

  const Identity& identity() const { return *identity_; }
  std::shared_ptr<const Identity> identity_ref() const { return identity_; }
  const std::string& relay_url() const { return relay_url_; }
  std::size_t queued() const;

  struct Shared;

 private:
  Result<void> send_frame(std::string_view frame);
  void stop_receive_loop();

  std::shared_ptr<const Identity> identity_;
  std::string relay_url_;
  std::string own_mark_;  // sender_mark of this side
  std::shared_ptr<Shared> shared_;
  std::mutex loop_mutex_;  // the receive loop's slot
  std::stop_source loop_stop_;
  std::future<void> loop_done_;
};

}  // namespace tx_brivel_core
