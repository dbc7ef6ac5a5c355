#include "commands/remote_bridge/bridge_server.h"

#include <algorithm>

#include "base/base64.h"
#include "base/logger.h"
#include "base/utf8.h"
#include "commands/auth/random_source.h"
#include "commands/remote_bridge/bridge_events.h"
#include "commands/remote_bridge/stranger_log.h"
#include "net/websocket_server.h"
#include "shell/app_handle.h"
#include "state/permission_channel.h"

namespace kestrune::commands::remote_bridge {
namespace {

constexpr char kLogTarget[] = "kestrune_lib::commands::remote_bridge";

std::shared_ptr<spdlog::logger> log() { return base::logger_for(kLogTarget); }

std::string reply(std::string type, nlohmann::json payload) {
  return bridge_message_text({std::move(type), std::move(payload)});
}

std::string error_reply(const std::string& message) { return reply("error", {{"message", message}}); }

std::string text_member(const nlohmann::json& payload, const char* key, std::string fallback = {}) {
  if (payload.is_object())
    if (auto it = payload.find(key); it != payload.end() && it->is_string()) return it->get<std::string>();
  return fallback;
}

// Constant-time equality, so a wrong code says nothing about how much of it was right.
bool same_secret(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}


// A device's frame, or the end of its stream (kind 2).
struct Frame {
  int kind = 0;  // 0 text, 1 binary, 2 end
  std::string data;
  std::string error;
  bool failed = false;
  bool closed = false;  // the end was the peer's close frame
};

// Whether a verified token belongs to the stored pairing `device`: its pairing id, or (for a
// pairing stored before pairings had ids) a token no older than the pairing.
bool same_pairing(const PairedDevice& device, const BridgeTokenClaims& claims) {
  if (device.pairing_id) return claims.pairing_id && same_secret(*claims.pairing_id, *device.pairing_id);
  return !claims.pairing_id && device.paired_at >= 0 &&
         claims.issued_at >= static_cast<std::uint64_t>(device.paired_at);
}

std::string answered_request(const nlohmann::json& payload) {
  std::string id = text_member(payload, "requestId");
  return id.empty() ? text_member(payload, "request_id") : id;
}

}  // namespace

std::string kill_switch_name(std::uint8_t state) {
  switch (state) {
    case 1: return "paused";
    case 2: return "killed";
    default: return "active";
  }
}

void BroadcastChannel::subscribe(const std::shared_ptr<SessionInbox>& inbox) {
  std::lock_guard lock(mutex_);
  inboxes_.push_back(inbox);
}

void BroadcastChannel::unsubscribe(const SessionInbox* inbox) {
  std::lock_guard lock(mutex_);
  std::erase_if(inboxes_, [&](const auto& weak) {
    auto held = weak.lock();
    return !held || held.get() == inbox;
  });
}

std::size_t BroadcastChannel::send(const std::string& text) {
  std::vector<std::shared_ptr<SessionInbox>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& weak : inboxes_)
      if (auto inbox = weak.lock()) targets.push_back(std::move(inbox));
  }
  for (const auto& inbox : targets) {
    {
      std::lock_guard lock(inbox->mutex);
      inbox->broadcasts.push_back(text);
      if (inbox->broadcasts.size() > SessionInbox::kBroadcastRoom) inbox->broadcasts.pop_front();
    }
    if (inbox->wake) inbox->wake();
  }
  return targets.size();
}

std::optional<std::string> bridge_handle_message(std::string_view text, const state::DevicePairing& device,
                                                 const std::string& device_name, RemoteBridge& bridge,
                                                 shell::AppHandle& app) {
  const std::string& device_id = device.device_id;
  auto message = records::from_text<BridgeMessage>(text);
  if (!message) return error_reply("invalid message: " + message.error());
  const std::uint8_t state = bridge.kill_switch->load();
  const bool blocked = state == 1 || state == 2;
  const std::string& type = message->type;
  auto refused = [&] {
    const std::string name = kill_switch_name(state);
    return reply("error", {{"killSwitch", name}, {"message", "bridge is " + name}});
  };
  auto change = [&](std::uint8_t to, KillSwitchChange event) {
    bridge.kill_switch->exchange(to);
    emit_bridge_event(app, kKillSwitch, event);
  };
  // A kill ordered from the desktop is lifted from the desktop only.
  const bool desktop_hold = state == 2 && bridge.killed_from_desktop->load();
  auto channel = app.state<state::PermissionChannel>();
  if (type == "kill") {
    log()->info("Bridge: KILL from '{}' ({})", device_name, device_id);
    change(2, {std::nullopt, device_id, "killed"});
    // Every device's run ends, and with it the questions it asked; the desktop's runs go on.
    if (channel) channel->runs().stop_devices();
    emit_bridge_event(app, kAgentCancel, nlohmann::json{{"reason", "kill"}});
    return reply("kill.ack", {{"state", "killed"}});
  }
  if (type == "pause" || type == "reset" || type == "resume") {
    if (desktop_hold) return error_reply("killed from the desktop");
    if (type == "pause") {
      log()->info("Bridge: PAUSE from '{}'", device_name);
      change(1, {std::nullopt, device_id, "paused"});
      return reply("pause.ack", {{"state", "paused"}});
    }
    if (type == "reset") {
      log()->info("Bridge: RESET from '{}'", device_name);
      change(0, {"reset", device_id, "active"});
      return reply("reset.ack", {{"state", "active"}});
    }
    if (bridge.kill_switch->load() == 2) return error_reply("cannot resume from killed state \u2014 use reset");
    log()->info("Bridge: RESUME from '{}'", device_name);
    change(0, {std::nullopt, device_id, "active"});
    return reply("resume.ack", {{"state", "active"}});
  }
  if (type == "status") {
    const std::string name = kill_switch_name(state);
    const auto count = bridge.clients->read([](const auto& clients) { return clients.size(); });
    return reply("status.response", {{"connectedClients", count}, {"killSwitch", name}});
  }
  if (type == "agent.prompt") {
    if (blocked) return refused();
    log()->info("Bridge: agent.prompt from '{}'", device_name);
    // Only the text travels: a device adds no hook, server, folder or model to the desktop's run.
    // With the device's pairing, so that the run and its questions are that pairing's.
    std::optional<std::string> prompt_id;
    if (channel) prompt_id = channel->runs().offer_prompt(device);
    emit_bridge_event(app, kAgentPrompt, AgentPrompt{device_id, text_member(message->payload, "prompt"), prompt_id});
    return std::nullopt;
  }
  if (type == "agent.cancel") {
    log()->info("Bridge: agent.cancel from '{}'", device_name);
    // Only this pairing's own runs end (never those of an earlier pairing under the same id); the
    // page hears it with the device's id in place of any it wrote (the kill switch's cancel
    // carries none).
    if (channel) channel->runs().stop_pairing(state::OwnerKind::bridge, device.pairing);
    nlohmann::json cancel = message->payload.is_object() ? message->payload : nlohmann::json::object();
    cancel["deviceId"] = device_id;
    emit_bridge_event(app, kAgentCancel, cancel);
    return reply("agent.cancel.ack", nlohmann::json::object());
  }
  if (type == "agent.permission") {
    if (blocked) return refused();
    // Only a question of this device's own run, only the one the answer names, once: the
    // channel, which knows whose each question is, decides.
    const std::string request_id = answered_request(message->payload);
    std::optional<state::Responder<state::PermissionResponse>> responder;
    if (channel && !request_id.empty())
      responder = channel->take_pending(request_id, state::Answerer{state::OwnerKind::bridge, device});
    if (!responder) {
      log()->warn("Bridge: dropped a permission answer from '{}' to a question not put to it", device_name);
      return std::nullopt;
    }
    (void)take_question(bridge, request_id, device.pairing);
    log()->info("Bridge: agent.permission response from '{}'", device_name);
    const auto flag = [&](const char* key) {
      auto it = message->payload.find(key);
      return it != message->payload.end() && it->is_boolean() && it->get<bool>();
    };
    (void)responder->send(state::PermissionResponse{request_id, flag("approved"), flag("remember"), std::nullopt});
    nlohmann::json answer = message->payload;
    answer["deviceId"] = device_id;
    emit_bridge_event(app, kAgentPermission, answer);
    return std::nullopt;
  }
  return error_reply("unknown message type: " + type);
}

namespace {

// One connection's session, driven on the connection's I/O thread: each frame is handled where
// it was read, and the next one (or the next broadcast) is taken only once the answer before it
// has been written, so frames, answers and broadcasts keep the order of a session that handled
// them one after another. The connection holds it (through its event handler) until the end of
// the stream.
class ClientSession : public std::enable_shared_from_this<ClientSession> {
 public:
  ClientSession(std::shared_ptr<net::WebSocketServerConnection> connection, std::shared_ptr<RemoteBridge> bridge,
                std::shared_ptr<shell::AppHandle> app, std::shared_ptr<BroadcastChannel> channel,
                SessionOptions options)
      : connection_(std::move(connection)),
        bridge_(std::move(bridge)),
        app_(std::move(app)),
        channel_(std::move(channel)),
        options_(options),
        peer_(connection_->peer()) {}

  void begin() {
    // Broadcasts wait in the inbox until the session is authenticated.
    inbox_->wake = [weak = weak_from_this(), connection = std::weak_ptr(connection_)] {
      if (auto held = connection.lock()) held->post([weak] {
        if (auto self = weak.lock()) self->pump();
      });
    };
    channel_->subscribe(inbox_);
    // A ping before the login gets no pong: it is a first frame that is no text.
    connection_->hold_control_frames(true);
    connection_->start([self = shared_from_this()](net::WsServerEvent event) { self->arrived(std::move(event)); });
    connection_->start_timer(options_.first_frame_limit, [self = shared_from_this()] { self->first_frame_late(); });
  }

 private:
  enum class Phase { FirstFrame, Authenticated, Done };

  void arrived(net::WsServerEvent event) {
    if (phase_ == Phase::Done) return;
    Frame frame;
    if (event.kind == net::WsServerEvent::Kind::Message || event.kind == net::WsServerEvent::Kind::Control) {
      frame.kind = event.kind == net::WsServerEvent::Kind::Message && event.message.text ? 0 : 1;
      frame.data = std::move(event.message.data);
    } else {
      frame.kind = 2;
      frame.failed = event.kind == net::WsServerEvent::Kind::Failed;
      frame.closed = event.kind == net::WsServerEvent::Kind::Closed;
      frame.error = std::move(event.error);
    }
    frames_.push_back(std::move(frame));
    pump();
  }

  // Takes waiting work while no send is under way.
  void pump() {
    while (!sending_ && phase_ != Phase::Done) {
      if (phase_ == Phase::FirstFrame) {
        if (first_taken_ || frames_.empty()) return;
        first_taken_ = true;
        connection_->cancel_timer();
        Frame first = std::move(frames_.front());
        frames_.pop_front();
        first_frame(first);
        continue;
      }
      std::optional<std::string> outgoing;
      {
        std::lock_guard lock(inbox_->mutex);
        if (!inbox_->broadcasts.empty()) {
          outgoing = std::move(inbox_->broadcasts.front());
          inbox_->broadcasts.pop_front();
        }
      }
      if (outgoing) {
        send(std::move(*outgoing), [this](bool sent) {
          if (!sent) end();
        });
        continue;
      }
      if (frames_.empty()) return;
      Frame frame = std::move(frames_.front());
      frames_.pop_front();
      if (frame.kind == 2) {
        if (frame.failed) log()->warn("Bridge: WS error from {}: {}", peer_, frame.error);
        end();
        return;
      }
      if (frame.kind == 1) continue;
      if (auto answer = bridge_handle_message(frame.data, {device_id_, pairing_}, device_name_, *bridge_, *app_)) {
        send(std::move(*answer), [this](bool sent) {
          if (!sent) end();
        });
      }
    }
  }

  // Writes `text`; `then` runs with whether it was written, before any further work is taken.
  void send(std::string text, std::function<void(bool)> then) {
    sending_ = true;
    connection_->send_text(std::move(text), [self = shared_from_this(), then = std::move(then)](std::string error) {
      self->sending_ = false;
      then(error.empty());
      self->pump();
    });
  }

  void first_frame_late() {
    if (phase_ != Phase::FirstFrame || first_taken_) return;
    first_taken_ = true;
    log_stranger(spdlog::level::warn, "Bridge: {} failed to send auth within 10s", peer_);
    refuse(error_reply("auth timeout"));
  }

  // The stream ended before a first frame: nothing to answer, only why it ended to say (the
  // peer left, the read failed, or its place went to a newcomer).
  void ended_before_auth(const Frame& end) {
    log_stranger(spdlog::level::warn, "Bridge: {} ended before sending auth: {}", peer_,
                 end.closed ? std::string("it sent a close frame") : end.error);
    phase_ = Phase::Done;
    close_unauthenticated();
  }

  // Sends `text`, then closes; the session ends unauthenticated.
  void refuse(std::string text) {
    phase_ = Phase::Done;
    send(std::move(text), [this](bool) { close_unauthenticated(); });
  }

  void close_unauthenticated() {
    connection_->close();
    release();
  }

  void first_frame(const Frame& first) {
    if (first.kind == 2) return ended_before_auth(first);
    if (first.kind != 0) {
      log_stranger(spdlog::level::warn, "Bridge: {} failed to send auth: its first frame was not text", peer_);
      return refuse(error_reply("auth timeout"));
    }
    auto message = records::from_text<BridgeMessage>(first.data);
    if (!message) message = BridgeMessage{"auth", {{"token", first.data}}};

    if (message->type == "auth") {
      const std::string token = text_member(message->payload, "token");
      auto verified = bridge_->keystore->read([&](const BridgeKeyStore& keystore)
                                                  -> std::expected<BridgeTokenClaims, std::string> {
        auto claims = verify_bridge_token(keystore.signing_key.public_key, token);
        if (!claims) return claims;
        // The token's own pairing, not merely one under the same device id.
        auto paired = std::ranges::find_if(keystore.devices, [&](const PairedDevice& d) {
          return d.device_id == claims->device_id && same_pairing(d, *claims);
        });
        if (paired == keystore.devices.end()) return std::unexpected(std::string("device not paired"));
        pairing_ = pairing_of(*paired);
        return claims;
      });
      if (!verified) {
        log_stranger(spdlog::level::warn, "Bridge: {} auth failed: {}", peer_, verified.error());
        return refuse(error_reply("auth failed: " + verified.error()));
      }
      device_id_ = verified->device_id;
      device_name_ = verified->device_name;
      return authenticate();
    }
    if (message->type == "pair.complete") {
      const auto& payload = message->payload;
      const std::string code = text_member(payload, "pairingCode");
      device_id_ = text_member(payload, "deviceId");
      device_name_ = text_member(payload, "deviceName", "Unknown Device");
      const std::string public_key = text_member(payload, "publicKey");
      const auto now = unix_now();
      const bool accepted = bridge_->pending_pairing->write([&](std::optional<PendingPairing>& pending) {
        if (!pending || !same_secret(pending->code, code) || static_cast<std::uint64_t>(now) >= pending->expires_at)
          return false;
        pending.reset();
        return true;
      });
      if (!accepted) {
        log_stranger(spdlog::level::warn, "Bridge: {} invalid or expired pairing code", peer_);
        return refuse(error_reply("invalid or expired pairing code"));
      }
      std::array<std::uint8_t, 16> pairing_bytes{};
      if (auto filled = auth::os_random(pairing_bytes); !filled) {
        log_stranger(spdlog::level::warn, "Bridge: {} pairing failed: random source failed: {}", peer_, filled.error());
        return refuse(error_reply("random source failed: " + filled.error()));
      }
      const std::string pairing_id = base::base64url_encode(
          std::string_view(reinterpret_cast<const char*>(pairing_bytes.data()), pairing_bytes.size()));
      pairing_ = pairing_id;
      connection_->mark_known();
      connection_->set_message_limit(net::kWsMessageMax);
      connection_->hold_control_frames(false);
      const std::string token = bridge_->keystore->write([&](BridgeKeyStore& keystore) {
        // A failed save keeps the device for this run.
        (void)add_paired_device(keystore, {device_id_, device_name_, public_key, now, now, pairing_id});
        return sign_bridge_jwt(keystore.signing_key, device_id_, device_name_, pairing_id, now);
      });
      send(reply("pair.success", {{"deviceId", device_id_}, {"token", token}}), [this](bool) {
        log()->info("Bridge: paired with device '{}' ({})", device_name_, device_id_);
        emit_bridge_event(*app_, kDevicePaired, DeviceNotice{device_id_, device_name_});
        authenticate();
      });
      return;
    }
    log_stranger(spdlog::level::warn, "Bridge: {} unexpected first message type: {}", peer_, message->type);
    phase_ = Phase::Done;
    close_unauthenticated();
  }

  void authenticate() {
    // A known device may send what the bridge allows anyone who logged in, and no stranger's
    // arrival can take its place.
    connection_->mark_known();
    connection_->set_message_limit(net::kWsMessageMax);
    connection_->hold_control_frames(false);
    bridge_->clients->write([&](auto& clients) {
      clients.push_back({device_id_, device_name_, peer_, unix_now()});
    });
    bridge_->sessions->write([&](auto& sessions) {
      std::erase_if(sessions, [](const OpenSession& s) { return s.connection.expired(); });
      sessions.push_back({device_id_, pairing_, connection_});
    });
    log()->info("Bridge: authenticated '{}' ({}) from {}", device_name_, device_id_, peer_);
    send(reply("auth.success",
               {{"deviceId", device_id_}, {"killSwitch", kill_switch_name(bridge_->kill_switch->load())}}),
         [this](bool) {
           emit_bridge_event(*app_, kClientConnected, ClientNotice{peer_, device_id_, device_name_});
           phase_ = Phase::Authenticated;
         });
  }

  // The end of an authenticated session: the stream ended or a send failed.
  void end() {
    if (phase_ == Phase::Done) return;
    phase_ = Phase::Done;
    connection_->close();
    bridge_->clients->write([&](auto& clients) {
      std::erase_if(clients,
                    [&](const ConnectedClient& c) { return c.device_id == device_id_ && c.addr == peer_; });
    });
    bridge_->sessions->write([&](auto& sessions) {
      std::erase_if(sessions, [&](const OpenSession& s) {
        auto held = s.connection.lock();
        return !held || held == connection_;
      });
    });
    log()->info("Bridge: '{}' ({}) disconnected from {}", device_name_, device_id_, peer_);
    emit_bridge_event(*app_, kClientDisconnected, DeviceNotice{device_id_, device_name_});
    release();
  }

  // What the session held ends with it; late events find it done.
  void release() {
    channel_->unsubscribe(inbox_.get());
    connection_.reset();
  }

  std::shared_ptr<net::WebSocketServerConnection> connection_;
  std::shared_ptr<RemoteBridge> bridge_;
  std::shared_ptr<shell::AppHandle> app_;
  std::shared_ptr<BroadcastChannel> channel_;
  SessionOptions options_;
  const std::string peer_;
  std::shared_ptr<SessionInbox> inbox_ = std::make_shared<SessionInbox>();
  std::deque<Frame> frames_;
  Phase phase_ = Phase::FirstFrame;
  bool first_taken_ = false;
  bool sending_ = false;
  std::string device_id_;
  std::string pairing_;  // the stored pairing it logged in as or just made (pairing_of)
  std::string device_name_;
};

}  // namespace

void bridge_client_session(std::shared_ptr<net::WebSocketServerConnection> connection,
                           std::shared_ptr<RemoteBridge> bridge, std::shared_ptr<shell::AppHandle> app,
                           std::shared_ptr<BroadcastChannel> channel, SessionOptions options) {
  std::make_shared<ClientSession>(std::move(connection), std::move(bridge), std::move(app), std::move(channel),
                                  options)
      ->begin();
}

void end_sessions(RemoteBridge& bridge, const std::optional<std::string>& device_id) {
  std::vector<std::shared_ptr<net::WebSocketServerConnection>> ending;
  bridge.sessions->read([&](const auto& sessions) {
    for (const auto& s : sessions)
      if (!device_id || s.device_id == *device_id)
        if (auto held = s.connection.lock()) ending.push_back(std::move(held));
  });
  for (const auto& connection : ending) connection->close();
}

void broadcast(RemoteBridge& bridge, const BridgeMessage& message) {
  if (auto channel = bridge.broadcast_tx->get()) channel->send(bridge_message_text(message));
}

std::size_t send_to_pairing(RemoteBridge& bridge, const std::string& pairing, const std::string& text) {
  std::vector<std::shared_ptr<net::WebSocketServerConnection>> targets;
  if (pairing.empty()) return 0;
  bridge.sessions->read([&](const auto& sessions) {
    for (const auto& s : sessions)
      if (s.pairing == pairing)
        if (auto held = s.connection.lock()) targets.push_back(std::move(held));
  });
  // A failed send ends its session there; nothing else to do here.
  for (const auto& connection : targets) connection->send_text(text, [](std::string) {});
  return targets.size();
}

std::optional<std::string> take_question(RemoteBridge& bridge, const std::string& request_id,
                                         const std::optional<std::string>& pairing) {
  if (request_id.empty()) return std::nullopt;
  return bridge.questions->write([&](std::deque<DeviceQuestion>& questions) -> std::optional<std::string> {
    auto it = std::ranges::find_if(questions, [&](const DeviceQuestion& q) {
      return q.request_id == request_id && (!pairing || q.pairing == *pairing);
    });
    if (it == questions.end()) return std::nullopt;
    std::string owner = std::move(it->pairing);
    questions.erase(it);
    return owner;
  });
}

void drop_questions(RemoteBridge& bridge, const std::string& pairing) {
  bridge.questions->write([&](std::deque<DeviceQuestion>& questions) {
    std::erase_if(questions, [&](const DeviceQuestion& q) { return q.pairing == pairing; });
    return 0;
  });
}

}  // namespace kestrune::commands::remote_bridge
