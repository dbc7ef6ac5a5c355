// The relay session against a Node.js peer (@noble curves, ciphers and hashes) through a loopback
// relay: Hello, sealed exchange both ways, Ping, bad frames skipped, back-pressure, a relay close,
// and wss with a self-signed certificate.

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "fakes/brivel_peer.h"
#include "tx_brivel_core/frame.h"
#include "tx_brivel_core/session.h"
#include "tx_brivel_core/transport/ws.h"

namespace tx_brivel_core {
namespace {
using kestrune::fakes::NodePeer;
using kestrune::fakes::NodeRelay;

struct Pair {
  std::unique_ptr<BrivelSession> session;
  std::unique_ptr<NodePeer> peer;
};

std::shared_ptr<const Identity> desk() { return std::make_shared<Identity>(Identity::generate("Desk")); }

// Both sides paired, the peer in the room first so that it sees the desktop's Hello.
Pair connected_pair(const NodeRelay& relay, WsTransportOptions options = {}, ReconnectWait wait = {}) {
  Pair pair;
  pair.session = std::make_unique<BrivelSession>(desk(), "wss://unused.example",
                                                 std::make_unique<WsTransport>(std::move(options)));
  if (wait) pair.session->set_reconnect_wait(std::move(wait));
  pair.peer = std::make_unique<NodePeer>(relay.url());
  const auto& me = pair.session->identity();
  const auto mine = QrPairingData::make(me.device_id, me.keys.public_key, "wss://unused.example", me.display_name);
  const auto room = pair.peer->pair(mine.to_json());
  auto theirs = QrPairingData::deserialize_json(pair.peer->qr_json());
  EXPECT_TRUE(theirs);
  EXPECT_TRUE(pair.session->accept_pairing(*theirs));
  EXPECT_EQ(room, relay_room_id(me.device_id, pair.session->paired_peer()->device_id));
  EXPECT_TRUE(pair.peer->connect());
  auto connected = pair.session->connect();
  EXPECT_TRUE(connected) << connected.error().display();
  return pair;
}

nlohmann::json task_json(const std::string& id) {
  return {{"type", "Task"}, {"data", {{"task_id", id}, {"prompt", "go"}}}};
}

TEST(BrivelSession, ExchangeWithNodePeer) {
  NodeRelay relay;
  ASSERT_GT(relay.port(), 0);
  auto [session, peer] = connected_pair(relay);
  EXPECT_EQ(session->state(), SessionState::Connected);

  auto hello = peer->next("hello");
  ASSERT_FALSE(hello.is_null());
  EXPECT_EQ(hello["hello"]["version"], 1);
  EXPECT_EQ(hello["hello"]["tag"], hex_encode(discovery_tag(session->identity().device_id)));
  EXPECT_EQ(hello["hello"]["publicKey"], hex_encode(session->identity().keys.public_key));

  ASSERT_TRUE(session->send_message(AgentEvent{"t1", 1, "agent-text-delta", {{"delta", "hé"}}}));
  auto event = peer->next("message");
  EXPECT_EQ(event["code"], 0x41);
  auto expected = nlohmann::json::parse(R"({"type":"Event","data":{"task_id":"t1","seq":1,
      "event_type":"agent-text-delta","payload":{"delta":"hé"}}})");
  expected["from"] = hex_encode(session->identity().device_id);
  EXPECT_EQ(event["message"], expected);

  // Bad frames are skipped and the loop goes on: a short packet, a bad magic, an unknown type, a
  // truncated payload and a payload sealed with another key.
  peer->raw("4252564c40");
  peer->raw("5858584c400000000000");
  peer->raw("4252564c7f00000000");
  peer->raw("4252564c4000000064" + std::string(20, 'a'));
  peer->raw("4252564c4000000030" + std::string(96, '0'));
  peer->ping();
  EXPECT_FALSE(peer->next("pong").is_null());
  peer->send(task_json("remote-1"));
  auto received = session->recv_message();
  ASSERT_TRUE(received) << received.error().display();
  ASSERT_TRUE(std::holds_alternative<AgentTask>(*received));
  EXPECT_EQ(std::get<AgentTask>(*received).task_id, "remote-1");
  EXPECT_EQ(session->queued(), 0u);

  // After a disconnect sends refuse; a connect joins the same room again.
  ASSERT_TRUE(session->disconnect());
  EXPECT_EQ(session->state(), SessionState::Disconnected);
  auto refused = session->send_message(StatusQuery{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "invalid session state: expected Connected or Transferring, got disconnected");
  EXPECT_FALSE(session->recv_message());
  ASSERT_TRUE(session->connect());
  peer->send(task_json("remote-2"));
  auto again = session->recv_message();
  ASSERT_TRUE(again);
  EXPECT_EQ(std::get<AgentTask>(*again).task_id, "remote-2");
  // Each frame is named by its seal's nonce; the same message sealed again has another.
  std::vector<std::string> seals;
  for (int i = 0; i < 2; ++i) {
    peer->send(task_json("remote-3"));
    auto sealed = session->recv_sealed();
    ASSERT_TRUE(sealed);
    EXPECT_EQ(std::get<AgentTask>(sealed->message).task_id, "remote-3");
    EXPECT_EQ(sealed->seal.size(), 2 * kNonceLen);
    seals.push_back(sealed->seal);
  }
  EXPECT_NE(seals[0], seals[1]);

  session->unpair();
  EXPECT_EQ(session->state(), SessionState::Unpaired);
  EXPECT_FALSE(session->paired_peer());
  EXPECT_EQ(session->connect().error().display(), "device not paired");
}

TEST(BrivelSession, SealedTextNamesItsSender) {
  Bytes16 id{};
  id[0] = 0xab;
  const auto mark = sender_mark(id);
  EXPECT_EQ(mark, R"(,"from":"ab000000000000000000000000000000"})");
  const AgentMessage task = AgentTask{"t", "go", std::nullopt, std::nullopt, std::nullopt};
  const auto text = sealed_text(task, mark);
  EXPECT_EQ(text, R"({"type":"Task","data":{"task_id":"t","prompt":"go"},"from":"ab000000000000000000000000000000"})");
  // The reader skips the member, as the peer's does.
  EXPECT_EQ(AgentMessage::from_json(text), task);
}

// A relay of our own changes the type byte outside the seal, and sends the desktop's own frames
// back to it: neither reaches the queue, and what the device sends next still does.
TEST(BrivelSession, ARelayCannotRetypeOrReflect) {
  NodeRelay relay;
  auto [session, peer] = connected_pair(relay);
  ASSERT_FALSE(peer->next("hello").is_null());
  const nlohmann::json status = {{"type", "StatusQuery"}, {"data", nlohmann::json::object()}};
  const nlohmann::json result = {{"type", "Result"}, {"data", {{"task_id", "t"}, {"success", true}}}};
  struct Case {
    nlohmann::json message;
    int code;
  } cases[] = {
      {task_json("as-status"), 0x44}, {task_json("as-result"), 0x42}, {task_json("as-proxy"), 0x48},
      {status, 0x40},                 {result, 0x40},                 {result, 0x41},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.dump() + " as " + std::to_string(c.code));
    relay.retype_next(c.code);
    peer->send(c.message);
    const auto after = "after-" + std::to_string(n++);
    peer->send(task_json(after));
    auto received = session->recv_message();
    ASSERT_TRUE(received) << received.error().display();
    ASSERT_TRUE(std::holds_alternative<AgentTask>(*received)) << AgentMessage::to_json(*received);
    EXPECT_EQ(std::get<AgentTask>(*received).task_id, after);
  }

  relay.reflect_to(hex_encode(session->identity().keys.public_key));
  for (const AgentMessage& mine : {AgentMessage(AgentTask{"mine", "go", std::nullopt, std::nullopt, std::nullopt}),
                                   AgentMessage(StatusQuery{}),
                                   AgentMessage(ToolProxyRequest{"r1", "read_file", "{}", ""})}) {
    ASSERT_TRUE(session->send_message(mine));
    // The device reads it, sender and all.
    auto got = peer->next("message");
    EXPECT_EQ(got["message"]["type"], message_tag(mine));
    EXPECT_EQ(got["message"]["from"], hex_encode(session->identity().device_id));
  }
  peer->send(task_json("theirs"));
  auto received = session->recv_message();
  ASSERT_TRUE(received);
  ASSERT_TRUE(std::holds_alternative<AgentTask>(*received)) << AgentMessage::to_json(*received);
  EXPECT_EQ(std::get<AgentTask>(*received).task_id, "theirs");
  EXPECT_EQ(session->queued(), 0u);
}

// A hostile relay's garbage is dropped frame by frame, but the log takes at most a window's
// lines of it: 20,000 bad frames leave a few warnings, and the loop still delivers what follows.
TEST(BrivelSession, GarbageFramesCannotFloodTheLog) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(30'000);
  const std::string target = "tx_brivel_core::session";
  spdlog::drop(target);
  auto logger = std::make_shared<spdlog::logger>(target, sink);
  logger->set_level(spdlog::level::info);
  spdlog::register_logger(logger);
  struct Drop {
    std::string target;
    ~Drop() { spdlog::drop(target); }
  } drop{target};

  NodeRelay relay;
  auto [session, peer] = connected_pair(relay);
  peer->flood_raw(20'000, "5858584c400000000000");  // a bad magic
  peer->send(task_json("after-garbage"));
  auto received = session->recv_message();
  ASSERT_TRUE(received) << received.error().display();
  ASSERT_TRUE(std::holds_alternative<AgentTask>(*received));
  EXPECT_EQ(std::get<AgentTask>(*received).task_id, "after-garbage");
  std::size_t warnings = 0;
  for (const auto& line : sink->last_raw())
    if (line.level == spdlog::level::warn) ++warnings;
  EXPECT_LE(warnings, 21U);
}

TEST(BrivelSession, FullQueueHoldsTheLoopBackWithoutLoss) {
  NodeRelay relay;
  auto [session, peer] = connected_pair(relay);
  peer->flood(300, task_json("bulk"));
  // The loop fills the queue to its bound; taking every message lets the rest through in order.
  for (int i = 0; i < 300; ++i) {
    auto message = session->recv_message();
    ASSERT_TRUE(message) << i;
    EXPECT_LE(session->queued(), kIncomingCapacity);
    EXPECT_EQ(std::get<AgentTask>(*message).task_id, "bulk-" + std::to_string(i));
  }
}

TEST(BrivelSession, QueueBoundAndStop) {
  MessageQueue queue(2);
  std::stop_source stop;
  EXPECT_TRUE(queue.push({StatusQuery{"a"}, "seal-a"}, stop.get_token()));
  EXPECT_TRUE(queue.push({StatusQuery{"b"}, "seal-b"}, stop.get_token()));
  // A stopped loop still puts in the frame it already holds.
  stop.request_stop();
  EXPECT_TRUE(queue.push({StatusQuery{"c"}, "seal-c"}, stop.get_token()));
  EXPECT_EQ(queue.size(), 3u);
  queue.close();
  EXPECT_FALSE(queue.push({StatusQuery{"d"}, "seal-d"}, {}));
  for (const char* id : {"a", "b", "c"}) EXPECT_EQ(std::get<StatusQuery>(queue.pop({})->message).request_id, id);
  EXPECT_FALSE(queue.pop({}));
}

TEST(BrivelSession, RelayCloseEndsTheQueue) {
  NodeRelay relay;
  auto [session, peer] = connected_pair(relay);
  peer->send(task_json("before-close"));
  auto first = session->recv_message();
  ASSERT_TRUE(first);
  relay.close_all();
  auto closed = session->recv_message();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().display(), "connection closed");
  EXPECT_EQ(session->state(), SessionState::Disconnected);
}

// The waits the loop asked for, taken at once (no clock); from the `hold_from`th on it holds
// there until released.
struct Waits {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::vector<std::chrono::seconds> asked;
  std::size_t hold_from = SIZE_MAX;
  bool released = false;

  static ReconnectWait into(const std::shared_ptr<Waits>& waits) {
    return [waits](std::chrono::seconds wait, std::stop_token stop) {
      std::unique_lock lock(waits->mutex);
      waits->asked.push_back(wait);
      waits->changed.notify_all();
      if (waits->asked.size() >= waits->hold_from) waits->changed.wait(lock, stop, [&] { return waits->released; });
      return !stop.stop_requested();
    };
  }
  bool wait_for_count(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return asked.size() >= count; });
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
  std::vector<std::chrono::seconds> seen() {
    std::lock_guard lock(mutex);
    return asked;
  }
};

// A frame larger than the session takes breaks the link; the session joins the room again by
// itself, each failed try waiting twice as long, up to a minute, and the queue reads on after it.
TEST(BrivelSession, AnOversizedFrameIsFollowedByAReconnection) {
  using std::chrono::seconds;
  NodeRelay relay;
  auto waits = std::make_shared<Waits>();
  waits->hold_from = 9;
  auto [session, peer] = connected_pair(relay, {}, Waits::into(waits));
  ASSERT_TRUE(peer->next("hello").is_object());
  peer->send(task_json("before"));
  ASSERT_TRUE(session->recv_message());

  relay.refuse(503);  // the relay is down for a while
  ASSERT_TRUE(peer->big(kMaxRelayMessage + 1));
  ASSERT_TRUE(waits->wait_for_count(9));
  const std::vector<seconds> growing = {seconds(1), seconds(2), seconds(4), seconds(8), seconds(16),
                                        seconds(32), seconds(60), seconds(60), seconds(60)};
  EXPECT_EQ(waits->seen(), growing);
  EXPECT_EQ(session->state(), SessionState::Reconnecting);
  auto pending = session->reconnection();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->wait, seconds(60));
  EXPECT_EQ(session->send_message(StatusQuery{}).error().display(),
            "invalid session state: expected Connected or Transferring, got reconnecting");

  relay.refuse(0);
  waits->release();
  ASSERT_TRUE(peer->next("hello").is_object());
  peer->send(task_json("after"));
  auto after = session->recv_message();
  ASSERT_TRUE(after) << after.error().display();
  EXPECT_EQ(std::get<AgentTask>(*after).task_id, "after");
  EXPECT_EQ(session->state(), SessionState::Connected);
  EXPECT_FALSE(session->reconnection());
  EXPECT_TRUE(session->send_message(StatusQuery{}));
  EXPECT_TRUE(peer->next("message").is_object());

  // A whole frame since: the next break starts from 1 s again.
  ASSERT_TRUE(peer->big(kMaxRelayMessage + 1));
  ASSERT_TRUE(waits->wait_for_count(10));
  EXPECT_EQ(waits->seen().back(), seconds(1));
  ASSERT_TRUE(peer->next("hello").is_object());
}

// A relay that refuses the pairing's room is not asked again: the session ends as a close does.
TEST(BrivelSession, ARefusedPairingIsNotTriedAgain) {
  NodeRelay relay;
  auto waits = std::make_shared<Waits>();
  auto [session, peer] = connected_pair(relay, {}, Waits::into(waits));
  for (int status : {401, 403}) {
    SCOPED_TRACE(status);
    if (status != 401) {
      relay.refuse(0);
      ASSERT_TRUE(peer->connect());
      ASSERT_TRUE(session->connect());
    }
    ASSERT_TRUE(peer->next("hello").is_object());
    relay.refuse(status);
    ASSERT_TRUE(peer->big(kMaxRelayMessage + 1));
    auto ended = session->recv_message();
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().display(), "connection closed");
    EXPECT_EQ(session->state(), SessionState::Disconnected);
    EXPECT_EQ(waits->seen().back(), std::chrono::seconds(1));
    EXPECT_FALSE(session->reconnection());
  }
  EXPECT_EQ(waits->seen().size(), 2u);
  EXPECT_EQ(session->connect().error().display(), "pairing rejected");
}

// A stop while the session tries to join a relay that never answers the upgrade ends the try
// there: the disconnect does not wait out the handshake's time limit first.
TEST(BrivelSession, DisconnectingEndsAReconnectionUnderWay) {
  NodeRelay relay;
  auto waits = std::make_shared<Waits>();
  auto [session, peer] = connected_pair(relay, {}, Waits::into(waits));
  ASSERT_TRUE(peer->next("hello").is_object());
  relay.stall();
  ASSERT_TRUE(peer->big(kMaxRelayMessage + 1));
  ASSERT_TRUE(relay.upgrade_stalled());
  EXPECT_EQ(session->state(), SessionState::Reconnecting);
  EXPECT_TRUE(session->disconnect());
  EXPECT_EQ(session->state(), SessionState::Disconnected);
  EXPECT_FALSE(session->reconnection());
  EXPECT_EQ(waits->seen().size(), 1u);
}

// The clock's own wait ends at once when stopped.
TEST(BrivelSession, ReconnectWaitsAndTheirStop) {
  EXPECT_EQ(reconnect_wait(0), std::chrono::seconds(1));
  EXPECT_EQ(reconnect_wait(5), std::chrono::seconds(32));
  EXPECT_EQ(reconnect_wait(6), std::chrono::seconds(60));
  EXPECT_EQ(reconnect_wait(1000), std::chrono::seconds(60));
  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(wait_on_clock(std::chrono::seconds(60), stop.get_token()));
}

TEST(BrivelSession, StatesWithoutARelay) {
  BrivelSession session(desk(), "ws://127.0.0.1:1");
  EXPECT_EQ(session.state(), SessionState::Unpaired);
  EXPECT_EQ(session.connect().error().display(), "device not paired");
  auto peer_identity = Identity::generate("Phone");
  auto record = QrPairingData::make(peer_identity.device_id, peer_identity.keys.public_key, "ws://127.0.0.1:1", "Phone");
  ASSERT_TRUE(session.accept_pairing(record));
  EXPECT_EQ(session.state(), SessionState::Paired);
  EXPECT_EQ(session.send_message(StatusQuery{}).error().display(),
            "invalid session state: expected Connected or Transferring, got paired");
  auto refused = session.connect();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().display().starts_with("websocket error: ")) << refused.error().display();
  EXPECT_EQ(session.state(), SessionState::Paired);
  // A zero key leaves the earlier pairing in place.
  auto zero = QrPairingData::make(Bytes16{}, Bytes32{}, "r", "zero");
  EXPECT_EQ(session.accept_pairing(zero).error().display(), "invalid public key");
  EXPECT_EQ(session.paired_peer()->name, "Phone");
  EXPECT_TRUE(session.disconnect());
  EXPECT_EQ(session.state(), SessionState::Disconnected);

  Bytes16 a{}, b{};
  a[0] = 2;
  b[0] = 1;
  EXPECT_EQ(relay_room_id(a, b), relay_room_id(b, a));
  EXPECT_EQ(relay_room_id(a, b).size(), 24u);
  const std::string twice(32, '\0');
  EXPECT_EQ(relay_room_id(Bytes16{}, Bytes16{}), hex_encode(std::span(blake3_hash(twice).data(), 12)));
}

TEST(BrivelSession, SecureRelayWithSelfSignedCertificate) {
  const auto dir = std::filesystem::temp_directory_path() / ("brivel-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto certificate = kestrune::fakes::make_loopback_certificate(dir);
  ASSERT_TRUE(certificate);
  NodeRelay relay(certificate);
  ASSERT_GT(relay.port(), 0);
  {
    // Without the test root the certificate is refused.
    BrivelSession untrusted(desk(), "x");
    auto phone = Identity::generate("Phone");
    ASSERT_TRUE(untrusted.accept_pairing(QrPairingData::make(phone.device_id, phone.keys.public_key, relay.url(), "P")));
    EXPECT_TRUE(untrusted.connect().error().display().starts_with("websocket error: "));
  }
  WsTransportOptions options;
  options.ca_file = certificate->first;
  auto [session, peer] = connected_pair(relay, options);
  peer->send(task_json("over-tls"));
  auto message = session->recv_message();
  ASSERT_TRUE(message);
  EXPECT_EQ(std::get<AgentTask>(*message).task_id, "over-tls");
  ASSERT_TRUE(session->send_message(ToolProxyResponse{"r", true, "ok"}));
  EXPECT_EQ(peer->next("message")["message"]["data"]["result"], "ok");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tx_brivel_core
