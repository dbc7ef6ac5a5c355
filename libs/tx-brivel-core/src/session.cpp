/*
 * Runs one paired session over a relay: pairing derives the session key, connecting joins the room
 * both devices compute, and a background loop then decrypts incoming frames onto a bounded queue
 * that receivers pop from. Sending seals a message and writes it from the caller's thread beside
 * the loop's receive. When the link breaks with an error the loop joins again after growing waits;
 * when the relay closes it, the loop ends and closes the queue. Callers that connect or close the
 * transport must stop the loop first, because it holds the transport while it reads.
 */
#include "tx_brivel_core/session.h"

#include <algorithm>

#include "base/log_throttle.h"
#include "base/logger.h"
#include "runtime/task_pool.h"
#include "tx_brivel_core/frame.h"
#include "tx_brivel_core/transport/ws.h"

namespace tx_brivel_core {
namespace {

auto log() { return kestrune::base::logger_for("tx_brivel_core::session"); }

constexpr std::string_view kSendingStates = "Connected or Transferring";

}  // namespace

// What the session and its receive loop have in common. The loop's task holds its own shared
// pointer, so it depends on this state and not on the session object. Each mutex covers one piece
// of state.
struct BrivelSession::Shared {
  std::unique_ptr<Transport> transport;
  // Sends and receives share the transport; connect and close take it alone.
  std::shared_mutex transport_mutex;
  mutable std::shared_mutex state_mutex;
  SessionState state = SessionState::Unpaired;
  mutable std::shared_mutex peer_mutex;
  std::optional<PairedPeer> peer;
  mutable std::mutex queue_mutex;  // the pointer only
  std::shared_ptr<MessageQueue> incoming = std::make_shared<MessageQueue>(kIncomingCapacity);

  void set_state(SessionState next) {
    std::unique_lock lock(state_mutex);
    state = next;
  }
  // Returns a copy, so sealing and opening run without the lock, and a change of peer takes effect
  // from the next call.
  std::optional<SessionKey> key() const {
    std::shared_lock lock(peer_mutex);
    if (!peer) return std::nullopt;
    return peer->session_key;
  }
  // Handing out the pointer lets a receiver block in pop without holding queue_mutex, which
  // connect needs to swap the queue.
  std::shared_ptr<MessageQueue> queue() const {
    std::lock_guard lock(queue_mutex);
    return incoming;
  }
  mutable std::mutex reconnection_mutex;
  // Set only while the loop waits before an attempt; empty at other times, also during the attempt
  // itself.
  std::optional<Reconnection> reconnection;
  ReconnectWait reconnect_wait = wait_on_clock;
  // Copied out because the wait may last long, and calling it under the lock would block
  // reconnection() for that time.
  ReconnectWait waiter() const {
    std::lock_guard lock(reconnection_mutex);
    return reconnect_wait;
  }
  void set_reconnection(std::optional<Reconnection> next) {
    std::lock_guard lock(reconnection_mutex);
    reconnection = next;
  }
};

namespace {

// Lines about frames the relay or a device sent, shared by every session of the process and
// written at the rate of the page's own: a peer sending garbage cannot fill the log, nor start
// afresh by reconnecting.
kestrune::base::LogThrottle& frame_log_throttle() {
  static kestrune::base::LogThrottle throttle(20, std::chrono::seconds(10));
  return throttle;
}

template <class... Args>
void warn_about_frame(spdlog::format_string_t<Args...> format, Args&&... args) {
  // The throttle reports how many lines it swallowed; that number is logged ahead of the next line
  // let through.
  std::size_t held_back = 0;
  if (!frame_log_throttle().allow(held_back)) return;
  if (held_back > 0) log()->warn("Recv: {} more lines about received frames were not written", held_back);
  log()->warn(format, std::forward<Args>(args)...);
}

// Where the loop joins the room again, and what it says first.
struct Rejoin {
  std::string url;
  std::string hello;  // the Hello frame
};

// Reads the link's frames onto the queue until it breaks: the receive error, or nothing when the
// loop ends here (stopped, or the queue is closed).
std::optional<BrivelError> read_frames(BrivelSession::Shared* shared, MessageQueue* queue, const std::string& own_mark,
                                       std::stop_token stop, unsigned& failed_attempts) {
  // Held shared for as long as the link is read: sends still get in, but connect and close cannot.
  // It is released on return, which is what lets rejoin take the transport alone.
  std::shared_lock transport_lock(shared->transport_mutex);
  for (;;) {
    auto received = shared->transport->recv(stop);
    // Tested before the error, because a stopped receive also reports ConnectionClosed and would
    // otherwise be taken for the relay closing the link.
    if (stop.stop_requested()) return std::nullopt;
    if (!received) return received.error();
    const std::string_view bytes = *received;
    if (bytes.size() < kFrameHeaderLen) {
      warn_about_frame("Recv: packet too small ({} bytes)", bytes.size());
      continue;
    }
    auto header = Frame::decode_header(bytes);
    if (!header) {
      warn_about_frame("Recv: invalid header: {}", header.error().display());
      continue;
    }
    // A whole frame came through: the link works, and a later break starts the waits afresh.
    failed_attempts = 0;
    // Pong and Ping are dealt with before the key is fetched, so keep-alive works without a peer
    // and their payload is ignored.
    if (header->type == MessageType::Pong) continue;
    if (header->type == MessageType::Ping) {
      (void)shared->transport->send(Frame::encode(MessageType::Pong, {}));
      continue;
    }
    // Only a short frame is dropped. Bytes beyond the announced length are left out by the substr
    // below.
    if (bytes.size() < kFrameHeaderLen + header->payload_len) {
      warn_about_frame("Recv: truncated payload");
      continue;
    }
    auto key = shared->key();
    if (!key) {
      warn_about_frame("Recv: no paired device, dropping message");
      continue;
    }
    auto plain = decrypt_payload(*key, bytes.substr(kFrameHeaderLen, header->payload_len));
    if (!plain) {
      warn_about_frame("Recv: decryption failed: {}", plain.error().display());
      continue;
    }
    // One key seals both directions: the relay can send this side's own frame back.
    if (plain->ends_with(own_mark)) {
      warn_about_frame("Recv: dropped a frame this side sealed");
      continue;
    }
    auto message = AgentMessage::from_json(*plain);
    if (!message) {
      warn_about_frame("Recv: failed to parse message: {}", BrivelError::json(message.error()).display());
      continue;
    }
    // The type byte travels outside the seal: the sealed kind is what the sender meant.
    if (message_type_for(*message) != header->type) {
      warn_about_frame("Recv: dropped a frame whose type 0x{:02x} is not its sealed kind {}",
                       static_cast<unsigned>(header->type), message_tag(*message));
      continue;
    }
    // A sealed payload starts with its nonce, and successful decryption has shown that it is long
    // enough. In hex it travels with the message to the receiver.
    const auto nonce = bytes.substr(kFrameHeaderLen, kNonceLen);
    SealedMessage sealed{std::move(*message),
                         hex_encode(std::span(reinterpret_cast<const std::uint8_t*>(nonce.data()), nonce.size()))};
    // Blocks while the queue is full, so a slow reader also slows the reading of the link. False
    // means the queue was closed.
    if (!queue->push(std::move(sealed), stop)) {
      log()->info("Recv loop: channel closed");
      return std::nullopt;
    }
  }
}

// How a rejoin ended; only a refused pairing makes the loop give up by itself.
enum class Rejoined { yes, stopped, refused };

// Tries until it joins, is stopped or is refused; other failures lead to another round with a
// longer wait. In the Reconnecting state send_message turns messages away.
Rejoined rejoin(BrivelSession::Shared& shared, const Rejoin& plan, unsigned& failed_attempts, std::stop_token stop) {
  shared.set_state(SessionState::Reconnecting);
  for (;;) {
    const auto wait = reconnect_wait(failed_attempts);
    shared.set_reconnection(Reconnection{wait, std::chrono::steady_clock::now() + wait});
    log()->info("Reconnecting in {} s", wait.count());
    const bool waited = shared.waiter()(wait, stop);
    // Cleared whether the wait ran out or was cut short, so no stale deadline stays visible.
    shared.set_reconnection(std::nullopt);
    if (!waited || stop.stop_requested()) return Rejoined::stopped;
    // Counted before the outcome is known and reset only by a frame with a valid header. A relay
    // that accepts the connection and drops it at once therefore still meets growing waits.
    ++failed_attempts;
    Result<void> joined;
    {
      // One exclusive lock spans both steps, so no other sender can put a frame ahead of the
      // Hello.
      std::unique_lock transport_lock(shared.transport_mutex);
      joined = shared.transport->connect(plan.url, stop);
      if (joined) joined = shared.transport->send(plan.hello);
    }
    // Comes before the success branch: once stopped, the loop must not set Connected over the
    // state its stopper is about to set.
    if (stop.stop_requested()) return Rejoined::stopped;
    if (joined) {
      shared.set_state(SessionState::Connected);
      log()->info("Session reconnected via {}", transport_kind_name(TransportKind::WebSocket));
      return Rejoined::yes;
    }
    if (joined.error().kind() == ErrorKind::PairingRejected) {
      log()->warn("Reconnect refused: {}", joined.error().display());
      return Rejoined::refused;
    }
    log()->warn("Reconnect failed: {}", joined.error().display());
  }
}

// Alternates between reading the link and joining again. The attempt count lives here so that it
// outlasts a single link.
void receive_loop(std::shared_ptr<BrivelSession::Shared> shared, std::shared_ptr<MessageQueue> queue,
                  std::string own_mark, Rejoin plan, std::stop_token stop) {
  unsigned failed_attempts = 0;
  for (;;) {
    auto broken = read_frames(shared.get(), queue.get(), own_mark, stop, failed_attempts);
    if (!broken) return;
    if (broken->kind() == ErrorKind::ConnectionClosed) {
      log()->info("Recv loop: connection closed");
      // Set before the queue is closed, so a reader woken by the close already finds the session
      // disconnected.
      shared->set_state(SessionState::Disconnected);
      // The link is gone: whoever reads the queue learns of it.
      queue->close();
      return;
    }
    log()->warn("Recv loop error: {}", broken->display());
    // One bad frame (too large, say) must not keep this side away: the queue stays open meanwhile,
    // so the reader goes on as before once the room is joined again.
    switch (rejoin(*shared, plan, failed_attempts, stop)) {
      case Rejoined::yes: continue;
      case Rejoined::stopped: return;  // the stopper sets the state and the queue
      case Rejoined::refused:
        shared->set_state(SessionState::Disconnected);
        queue->close();
        return;
    }
  }
}

}  // namespace

// Doubles the first wait once per failed attempt up to the longest: no failures give the first
// wait, three give eight times as much unless the limit is lower. The loop ends at the limit, so a
// huge count cannot overflow.
std::chrono::seconds reconnect_wait(unsigned failed_attempts) {
  auto wait = kFirstReconnectWait;
  for (unsigned i = 0; i < failed_attempts && wait < kLongestReconnectWait; ++i) wait *= 2;
  return std::min(wait, kLongestReconnectWait);
}

// True when the full time passed, false when a stop was requested. Nothing notifies the condition
// variable and its predicate stays false, so only the clock or the stop token ends the wait.
bool wait_on_clock(std::chrono::seconds wait, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  never.wait_for(lock, stop, wait, [] { return false; });
  return !stop.stop_requested();
}

std::string_view session_state_name(SessionState state) {
  switch (state) {
    case SessionState::Unpaired: return "unpaired";
    case SessionState::PairingStarted: return "pairing_started";
    case SessionState::Paired: return "paired";
    case SessionState::Connected: return "connected";
    case SessionState::Reconnecting: return "reconnecting";
    case SessionState::Transferring: return "transferring";
    case SessionState::Disconnected: return "disconnected";
  }
  return "unpaired";
}

// Sorting the ids first gives both devices the same room whichever id they pass first: ids
// starting 0x02 and 0x01 are hashed with the 0x01 one in front either way. The first 12 hash bytes
// become 24 hex digits.
std::string relay_room_id(const Bytes16& a, const Bytes16& b) {
  const bool a_first = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) || a == b;
  const auto& low = a_first ? a : b;
  const auto& high = a_first ? b : a;
  std::string both(32, '\0');
  std::copy(low.begin(), low.end(), both.begin());
  std::copy(high.begin(), high.end(), both.begin() + 16);
  const auto hash = blake3_hash(both);
  return hex_encode(std::span(hash.data(), 12));
}

// A JSON tail rather than a whole object: a leading comma, one member with the id as 32 hex
// digits, and the closing brace.
std::string sender_mark(const Bytes16& device_id) {
  return ",\"" + std::string(kSenderMember) + "\":\"" + hex_encode(device_id) + "\"}";
}

// {"a":1} becomes {"a":1, followed by the sender member and a brace. The mark must stay at the
// very end, since read_frames recognises its own frames by that ending.
std::string sealed_text(const AgentMessage& message, std::string_view mark) {
  auto text = AgentMessage::to_json(message);
  // The compact text ends with the envelope's closing brace; the mark takes its place.
  if (text.ends_with('}')) text.pop_back();
  text += mark;
  return text;
}

// Waits for room when the queue is at capacity. A close wakes the wait and the message is then
// dropped.
bool MessageQueue::push(SealedMessage message, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, stop, [this] { return closed_ || messages_.size() < capacity_; });
  if (closed_) return false;
  messages_.push_back(std::move(message));
  changed_.notify_all();
  return true;
}

std::optional<SealedMessage> MessageQueue::pop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // Messages already queued are still delivered after a close or a stop; nothing is returned only
  // once the queue is empty.
  if (!changed_.wait(lock, stop, [this] { return closed_ || !messages_.empty(); })) return std::nullopt;
  if (messages_.empty()) return std::nullopt;
  auto message = std::move(messages_.front());
  messages_.pop_front();
  // Readers and writers wait on the same condition variable, so waking just one might wake the
  // wrong side.
  changed_.notify_all();
  return message;
}

void MessageQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::size_t MessageQueue::size() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

// own_mark_ is built from identity_, so the identity must not be null and must be initialised
// first. Without a transport given, a WebSocket one is made.
BrivelSession::BrivelSession(std::shared_ptr<const Identity> identity, std::string relay_url,
                             std::unique_ptr<Transport> transport)
    : identity_(std::move(identity)),
      relay_url_(std::move(relay_url)),
      own_mark_(sender_mark(identity_->device_id)),
      shared_(std::make_shared<Shared>()) {
  shared_->transport = transport ? std::move(transport) : std::make_unique<WsTransport>();
}

BrivelSession::~BrivelSession() { stop_receive_loop(); }

// Does nothing when no loop was started or it was already collected. The caller must not hold
// transport_mutex, because a loop that is joining again may be waiting for it and would never
// finish.
void BrivelSession::stop_receive_loop() {
  std::lock_guard lock(loop_mutex_);
  if (!loop_done_.valid()) return;
  loop_stop_.request_stop();
  // The loop's receive, its waits and its attempts to join again honour the stop, so this wait is
  // short; it keeps two loops from ever reading one transport.
  loop_done_.wait();
  loop_done_ = {};
}

// Needs a paired peer. The order matters: the old loop ends, the transport connects, the Hello
// goes out as the first frame, and only then does a new loop start reading.
Result<void> BrivelSession::connect() {
  auto peer = paired_peer();
  if (!peer) return std::unexpected(BrivelError::device_not_paired());
  const auto url = peer->relay_url + "/connect/" + relay_room_id(identity_->device_id, peer->device_id);
  log()->info("Connecting to relay: {}", url);
  stop_receive_loop();
  {
    std::unique_lock transport_lock(shared_->transport_mutex);
    if (auto connected = shared_->transport->connect(url, {}); !connected) return connected;
  }
  const auto hello = Frame::encode(MessageType::Hello,
                                   encode_hello(identity_->keys.public_key, discovery_tag(identity_->device_id), kHelloVersion));
  if (auto sent = send_frame(hello); !sent) return sent;
  shared_->set_state(SessionState::Connected);
  auto queue = std::make_shared<MessageQueue>(kIncomingCapacity);
  {
    std::lock_guard lock(shared_->queue_mutex);
    // Each connection gets its own queue. Closing the old one wakes receivers still waiting on it;
    // later calls use the new one.
    shared_->incoming->close();
    shared_->incoming = queue;
  }
  {
    std::lock_guard lock(loop_mutex_);
    // A stop source stays stopped once used, so the new loop needs a fresh one.
    loop_stop_ = std::stop_source();
    // The same address and Hello frame are reused for each attempt to join again.
    Rejoin plan{url, std::string(hello)};
    loop_done_ = kestrune::runtime::spawn_with_result(
        [shared = shared_, queue, mark = own_mark_, plan = std::move(plan), stop = loop_stop_.get_token()]() mutable {
          receive_loop(shared, queue, mark, std::move(plan), stop);
        });
  }
  log()->info("Session connected via {}", transport_kind_name(TransportKind::WebSocket));
  return {};
}

// Decoding and key derivation come before the peer is stored, so bad pairing data leaves an
// existing pairing untouched. No connection is made here.
Result<void> BrivelSession::accept_pairing(const QrPairingData& data) {
  auto public_key = data.decode_public_key();
  if (!public_key) return std::unexpected(public_key.error());
  auto device_id = data.decode_device_id();
  if (!device_id) return std::unexpected(device_id.error());
  auto key = derive_session_key(identity_->keys.secret, *public_key);
  if (!key) return std::unexpected(key.error());
  PairedPeer peer{data.name, data.relay, *device_id, *public_key, std::move(*key)};
  set_paired_peer(std::move(peer));
  log()->info("Paired with device: {}", data.name);
  return {};
}

// Keeps the peer and its key, so connect can be called again without pairing anew.
Result<void> BrivelSession::disconnect() {
  stop_receive_loop();
  {
    std::unique_lock transport_lock(shared_->transport_mutex);
    if (auto closed = shared_->transport->close(); !closed) return closed;
  }
  shared_->set_state(SessionState::Disconnected);
  shared_->queue()->close();
  log()->info("Session disconnected");
  return {};
}

// Unlike disconnect it also forgets the peer with its session key, and it ignores a failed close
// so that the pairing goes away regardless.
void BrivelSession::unpair() {
  stop_receive_loop();
  {
    std::unique_lock transport_lock(shared_->transport_mutex);
    (void)shared_->transport->close();
  }
  {
    std::unique_lock lock(shared_->peer_mutex);
    shared_->peer.reset();
  }
  shared_->set_state(SessionState::Unpaired);
  shared_->queue()->close();
  log()->info("Device unpaired");
}

Result<void> BrivelSession::send_message(const AgentMessage& message) {
  const auto current = state();
  // Refused while the loop is reconnecting, so messages are not held back for later; the caller
  // has to send them again.
  if (current != SessionState::Connected && current != SessionState::Transferring) {
    return std::unexpected(BrivelError::invalid_state(kSendingStates, std::string(session_state_name(current))));
  }
  auto key = shared_->key();
  if (!key) return std::unexpected(BrivelError::device_not_paired());
  const auto text = sealed_text(message, own_mark_);
  auto sealed = encrypt_payload(*key, text);
  if (!sealed) return std::unexpected(BrivelError::encryption_failed());
  return send_frame(Frame::encode(message_type_for(message), *sealed));
}

Result<void> BrivelSession::send_frame(std::string_view frame) {
  // Shared with the loop's receive, but a send waits while a rejoin holds the transport alone.
  std::shared_lock transport_lock(shared_->transport_mutex);
  return shared_->transport->send(frame);
}

Result<AgentMessage> BrivelSession::recv_message(std::stop_token stop) {
  auto sealed = recv_sealed(stop);
  if (!sealed) return std::unexpected(sealed.error());
  return std::move(sealed->message);
}

// The queue is chosen once, at the call. ConnectionClosed stands for both a stopped wait and a
// closed, drained queue; the caller's stop token tells them apart.
Result<SealedMessage> BrivelSession::recv_sealed(std::stop_token stop) {
  auto message = shared_->queue()->pop(stop);
  if (!message) return std::unexpected(BrivelError::connection_closed());
  return std::move(*message);
}

void BrivelSession::set_paired_peer(PairedPeer peer) {
  {
    // The peer is stored before the state changes, so code that sees Paired through this call
    // finds the key in place.
    std::unique_lock lock(shared_->peer_mutex);
    shared_->peer = std::move(peer);
  }
  shared_->set_state(SessionState::Paired);
}

std::optional<PairedPeer> BrivelSession::paired_peer() const {
  std::shared_lock lock(shared_->peer_mutex);
  return shared_->peer;
}

SessionState BrivelSession::state() const {
  std::shared_lock lock(shared_->state_mutex);
  return shared_->state;
}

std::optional<Reconnection> BrivelSession::reconnection() const {
  std::lock_guard lock(shared_->reconnection_mutex);
  return shared_->reconnection;
}

// An empty function restores the clock. The loop fetches the function anew for each attempt, so a
// wait already running is not affected.
void BrivelSession::set_reconnect_wait(ReconnectWait wait) {
  std::lock_guard lock(shared_->reconnection_mutex);
  shared_->reconnect_wait = wait ? std::move(wait) : ReconnectWait(wait_on_clock);
}

std::size_t BrivelSession::queued() const { return shared_->queue()->size(); }

}  // namespace tx_brivel_core
