#include "commands/remote_bridge/bridge_server.h"

#include <algorithm>

#include "base/logger.h"
#include "base/utf8.h"
#include "net/websocket_server.h"
#include "shell/app_handle.h"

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

void emit(shell::AppHandle& app, std::string_view event, const nlohmann::json& payload) {
  try {
    app.emit(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } catch (...) {
  }
}

using Frame = SessionInbox::Frame;

// The next frame, waiting until `deadline` when given.
std::optional<Frame> next_frame(SessionInbox& inbox, std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(inbox.mutex);
  auto has = [&] { return !inbox.frames.empty(); };
  if (deadline) {
    if (!inbox.ready.wait_until(lock, *deadline, has)) return std::nullopt;
  } else {
    inbox.ready.wait(lock, has);
  }
  Frame frame = std::move(inbox.frames.front());
  inbox.frames.pop_front();
  return frame;
}

std::string state_text(const PairedDevice& d) { return d.device_id; }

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
    inbox->ready.notify_all();
  }
  return targets.size();
}

std::optional<std::string> bridge_handle_message(std::string_view text, const std::string& device_id,
                                                 const std::string& device_name, RemoteBridge& bridge,
                                                 shell::AppHandle& app) {
  auto message = records::from_text<BridgeMessage>(text);
  if (!message) return error_reply("invalid message: " + message.error());
  const std::uint8_t state = bridge.kill_switch->load();
  const bool blocked = state == 1 || state == 2;
  const std::string& type = message->type;
  auto refused = [&] {
    const std::string name = kill_switch_name(state);
    return reply("error", {{"killSwitch", name}, {"message", "bridge is " + name}});
  };
  auto change = [&](std::uint8_t to, nlohmann::json event) {
    bridge.kill_switch->exchange(to);
    emit(app, "bridge-kill-switch", event);
  };
  // A kill ordered from the desktop is lifted from the desktop only.
  const bool desktop_hold = state == 2 && bridge.killed_from_desktop->load();
  if (type == "kill") {
    log()->info("Bridge: KILL from '{}' ({})", device_name, device_id);
    change(2, {{"by", device_id}, {"state", "killed"}});
    emit(app, "bridge-agent-cancel", {{"reason", "kill"}});
    return reply("kill.ack", {{"state", "killed"}});
  }
  if (type == "pause" || type == "reset" || type == "resume") {
    if (desktop_hold) return error_reply("killed from the desktop");
    if (type == "pause") {
      log()->info("Bridge: PAUSE from '{}'", device_name);
      change(1, {{"by", device_id}, {"state", "paused"}});
      return reply("pause.ack", {{"state", "paused"}});
    }
    if (type == "reset") {
      log()->info("Bridge: RESET from '{}'", device_name);
      change(0, {{"action", "reset"}, {"by", device_id}, {"state", "active"}});
      return reply("reset.ack", {{"state", "active"}});
    }
    if (bridge.kill_switch->load() == 2) return error_reply("cannot resume from killed state \u2014 use reset");
    log()->info("Bridge: RESUME from '{}'", device_name);
    change(0, {{"by", device_id}, {"state", "active"}});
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
    emit(app, "bridge-agent-prompt", {{"prompt", text_member(message->payload, "prompt")}});
    return std::nullopt;
  }
  if (type == "agent.cancel") {
    log()->info("Bridge: agent.cancel from '{}'", device_name);
    emit(app, "bridge-agent-cancel", message->payload);
    return reply("agent.cancel.ack", nlohmann::json::object());
  }
  if (type == "agent.permission") {
    if (blocked) return refused();
    log()->info("Bridge: agent.permission response from '{}'", device_name);
    emit(app, "bridge-agent-permission", message->payload);
    return std::nullopt;
  }
  return error_reply("unknown message type: " + type);
}

void bridge_client_session(std::shared_ptr<net::WebSocketServerConnection> connection,
                           std::shared_ptr<RemoteBridge> bridge, std::shared_ptr<shell::AppHandle> app,
                           std::shared_ptr<BroadcastChannel> channel, SessionOptions options) {
  const std::string peer = connection->peer();
  auto inbox = std::make_shared<SessionInbox>();
  channel->subscribe(inbox);
  struct Unsubscribe {
    BroadcastChannel& channel;
    const SessionInbox* inbox;
    ~Unsubscribe() { channel.unsubscribe(inbox); }
  } unsubscribe{*channel, inbox.get()};
  connection->start([inbox](net::WsServerEvent event) {
    Frame frame;
    if (event.kind == net::WsServerEvent::Kind::Message) {
      frame.kind = event.message.text ? 0 : 1;
      frame.data = std::move(event.message.data);
    } else {
      frame.kind = 2;
      frame.failed = event.kind == net::WsServerEvent::Kind::Failed;
      frame.error = std::move(event.error);
    }
    {
      std::lock_guard lock(inbox->mutex);
      inbox->frames.push_back(std::move(frame));
    }
    inbox->ready.notify_all();
  });
  auto send = [&](const std::string& text) { return connection->send_text(text).has_value(); };

  const auto first = next_frame(*inbox, std::chrono::steady_clock::now() + options.first_frame_limit);
  if (!first || first->kind != 0) {
    log()->warn("Bridge: {} failed to send auth within 10s", peer);
    send(error_reply("auth timeout"));
    connection->close();
    return;
  }
  auto message = records::from_text<BridgeMessage>(first->data);
  if (!message) message = BridgeMessage{"auth", {{"token", first->data}}};

  std::string device_id;
  std::string device_name;
  if (message->type == "auth") {
    const std::string token = text_member(message->payload, "token");
    auto verified = bridge->keystore->read([&](const BridgeKeyStore& keystore)
                                               -> std::expected<std::pair<std::string, std::string>, std::string> {
      auto claims = verify_bridge_jwt(keystore.signing_key.public_key, token);
      if (!claims) return claims;
      const bool paired = std::ranges::any_of(keystore.devices,
                                              [&](const PairedDevice& d) { return d.device_id == claims->first; });
      if (!paired) return std::unexpected(std::string("device not paired"));
      return claims;
    });
    if (!verified) {
      log()->warn("Bridge: {} auth failed: {}", peer, verified.error());
      send(error_reply("auth failed: " + verified.error()));
      connection->close();
      return;
    }
    device_id = verified->first;
    device_name = verified->second;
  } else if (message->type == "pair.complete") {
    const auto& payload = message->payload;
    const std::string code = text_member(payload, "pairingCode");
    device_id = text_member(payload, "deviceId");
    device_name = text_member(payload, "deviceName", "Unknown Device");
    const std::string public_key = text_member(payload, "publicKey");
    const auto now = unix_now();
    const bool accepted = bridge->pending_pairing->write([&](std::optional<PendingPairing>& pending) {
      if (!pending || !same_secret(pending->code, code) || static_cast<std::uint64_t>(now) >= pending->expires_at)
        return false;
      pending.reset();
      return true;
    });
    if (!accepted) {
      log()->warn("Bridge: {} invalid or expired pairing code", peer);
      send(error_reply("invalid or expired pairing code"));
      connection->close();
      return;
    }
    const std::string token = bridge->keystore->write([&](BridgeKeyStore& keystore) {
      // A failed save keeps the device for this run.
      (void)add_paired_device(keystore, {device_id, device_name, public_key, now, now});
      return sign_bridge_jwt(keystore.signing_key, device_id, device_name);
    });
    send(reply("pair.success", {{"deviceId", device_id}, {"token", token}}));
    log()->info("Bridge: paired with device '{}' ({})", device_name, device_id);
    emit(*app, "bridge-device-paired", {{"deviceId", device_id}, {"deviceName", device_name}});
  } else {
    log()->warn("Bridge: {} unexpected first message type: {}", peer, message->type);
    connection->close();
    return;
  }

  bridge->clients->write([&](auto& clients) {
    clients.push_back({device_id, device_name, peer, unix_now()});
  });
  bridge->sessions->write([&](auto& sessions) {
    std::erase_if(sessions, [](const OpenSession& s) { return s.connection.expired(); });
    sessions.push_back({device_id, connection});
  });
  log()->info("Bridge: authenticated '{}' ({}) from {}", device_name, device_id, peer);
  send(reply("auth.success", {{"deviceId", device_id}, {"killSwitch", kill_switch_name(bridge->kill_switch->load())}}));
  emit(*app, "bridge-client-connected", {{"addr", peer}, {"deviceId", device_id}, {"deviceName", device_name}});

  for (;;) {
    std::optional<std::string> outgoing;
    std::optional<Frame> frame;
    {
      std::unique_lock lock(inbox->mutex);
      inbox->ready.wait(lock, [&] { return !inbox->frames.empty() || !inbox->broadcasts.empty(); });
      if (!inbox->broadcasts.empty()) {
        outgoing = std::move(inbox->broadcasts.front());
        inbox->broadcasts.pop_front();
      } else {
        frame = std::move(inbox->frames.front());
        inbox->frames.pop_front();
      }
    }
    if (outgoing) {
      if (!send(*outgoing)) break;
      continue;
    }
    if (frame->kind == 2) {
      if (frame->failed) log()->warn("Bridge: WS error from {}: {}", peer, frame->error);
      break;
    }
    if (frame->kind == 1) continue;
    if (auto answer = bridge_handle_message(frame->data, device_id, device_name, *bridge, *app)) {
      if (!send(*answer)) break;
    }
  }
  connection->close();
  bridge->clients->write([&](auto& clients) {
    std::erase_if(clients, [&](const ConnectedClient& c) { return c.device_id == device_id && c.addr == peer; });
  });
  bridge->sessions->write([&](auto& sessions) {
    std::erase_if(sessions, [&](const OpenSession& s) {
      auto held = s.connection.lock();
      return !held || held == connection;
    });
  });
  log()->info("Bridge: '{}' ({}) disconnected from {}", device_name, device_id, peer);
  emit(*app, "bridge-client-disconnected", {{"deviceId", device_id}, {"deviceName", device_name}});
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

}  // namespace kestrune::commands::remote_bridge
