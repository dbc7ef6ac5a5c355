/*
 * Runs a real RemoteBridge inside an app shell and talks to it over loopback sockets as paired
 * devices would. The fixture starts the bridge on a free port with its own home folder; a test
 * then pairs devices, sends frames or invokes desktop commands, and checks the replies, the
 * shell's events, and the keystore and permission state. Replies are read strictly in order, so
 * receiving the expected frame next also proves that no other frame was waiting before it. A
 * status request serves as a barrier for messages that have no reply of their own. Tables of cases
 * share the state of one running bridge, so their order matters.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ranges>
#include <memory>
#include <optional>
#include <string>

#include "commands/area_shell.h"
#include "commands/remote_bridge/bridge_command_table.h"
#include "commands/remote_bridge/bridge_commands.h"
#include "commands/remote_bridge/bridge_server.h"
#include "net/websocket_client.h"
#include "state/permission_channel.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::remote_bridge {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Gives each test one started bridge, the shell that runs its commands, and helpers for
// connecting, pairing and reading frames. The tests reach into the same bridge and permission
// objects that the commands use, because both are handed to the shell as shared pointers.
class BridgeSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // HOME must point at the temporary folder before create(), since the bridge finds its stored
    // keys and settings there.
    env.set("HOME", home.str());
    auto created = RemoteBridge::create();
    ASSERT_TRUE(created) << created.error();
    bridge = *created;
    // Time for a loaded machine's first frame; the test of the limit sets a short one.
    bridge->first_frame_limit = 10s;
    app = std::make_unique<testing::AreaShell>(
        testing::make_area_shell({kCommands}, [this](shell::AppHandle& a) {
          a.manage(bridge);
          a.manage(permissions);
        }));
    // Port 0 lets the system pick a free port, which is read back from bound_addr below.
    // allowNetwork is needed because a first start without a yes is refused.
    auto started = app->invoke("start_remote_bridge", {{"port", 0}, {"allowNetwork", true}});
    ASSERT_TRUE(started.ok) << started.json;
    port = bridge->bound_addr->get()->port;
  }
  // TearDown also runs when SetUp stopped at a failed assertion, in which case app may still be
  // null. The result is ignored: a test may have stopped the bridge already, and a second stop
  // succeeds.
  void TearDown() override {
    if (app) app->invoke("stop_remote_bridge");
  }

  // ASSERT_ macros need a function that returns void, so a failed connection is recorded with
  // EXPECT_ and comes back as null. The error text is evaluated only on failure.
  std::unique_ptr<net::WebSocketClient> connect() {
    auto client = net::WebSocketClient::connect("ws://127.0.0.1:" + std::to_string(port), 5s);
    EXPECT_TRUE(client) << client.error().message;
    return client ? std::move(*client) : nullptr;
  }
  // A receive that fails or runs out of its 5 s comes back as an object with the single key
  // "closed", so that comparing it with an expected frame fails and shows the reason.
  static Json next(net::WebSocketClient& client) {
    auto message = client.receive(5s);
    if (!message) return Json{{"closed", message.error().message}};
    return Json::parse(message->data);
  }
  // True only if the stream is over. A message still waiting gives false, and so does an open but
  // quiet connection after 5 s, so a test must have read every earlier frame before it calls this.
  static bool ends(net::WebSocketClient& client) {
    auto message = client.receive(5s);
    return !message && message.error().kind != net::WsErrorKind::Timeout;
  }
  // Each call makes a new code, and the code of an earlier call stops working, so a code must be
  // used before the next call.
  Json pairing() { return Json::parse(app->invoke("get_pairing_data").json); }
  // The limit is changed while the bridge is stopped, so every connection of the new run gets it.
  // Port 0 may yield a different port this time, hence port is read again; clients connected
  // before are gone.
  void stop_and_start_with_first_frame_limit(std::chrono::milliseconds limit) {
    ASSERT_TRUE(app->invoke("stop_remote_bridge").ok);
    bridge->first_frame_limit = limit;
    auto started = app->invoke("start_remote_bridge", {{"port", 0}, {"allowNetwork", true}});
    ASSERT_TRUE(started.ok) << started.json;
    port = bridge->bound_addr->get()->port;
  }

  // Pairs `id` and answers its token; the connection stays open in `held`.
  std::string pair(const std::string& id, std::unique_ptr<net::WebSocketClient>& held, Json extra = Json::object()) {
    held = connect();
    Json payload = {{"pairingCode", pairing()["pairingCode"]}, {"deviceId", id}, {"publicKey", "pk-" + id}};
    // Keys in `extra` are added to the payload or replace those already there, for instance to
    // give a deviceName.
    payload.update(extra);
    held->send_text(Json{{"type", "pair.complete"}, {"payload", payload}}.dump(), 5s);
    // A successful pairing sends two frames: pair.success with the token, then auth.success, as
    // the connection is logged in at once. Both are read here, so the caller's next read starts
    // with a frame of its own.
    const Json success = next(*held);
    EXPECT_EQ(success["type"], "pair.success");
    EXPECT_EQ(next(*held)["type"], "auth.success");
    return success["payload"]["token"].get<std::string>();
  }
  // The device `id` as its stored pairing knows it.
  state::DevicePairing paired(const std::string& id) {
    // The lookup runs inside the keystore's read callback and takes the first entry with this id.
    // An unknown id yields an empty pairing, which a test can tell from a stored one. The result
    // is a snapshot: after a repairing, the same call answers with the newer pairing.
    return bridge->keystore->read([&](const BridgeKeyStore& k) {
      for (const auto& d : k.devices)
        if (d.device_id == id) return state::DevicePairing{id, pairing_of(d)};
      return state::DevicePairing{id, ""};
    });
  }
  // The answer is simply the next frame on the connection. If a question or broadcast had been
  // queued earlier, it would be returned instead and the comparison would fail; several tests rely
  // on this to show that nothing else was delivered.
  Json ask(net::WebSocketClient& client, const Json& message) {
    client.send_text(message.dump(), 5s);
    return next(client);
  }

  // Members are destroyed in reverse order, so the shell goes first, then its shared objects, and
  // the home folder last, after everything that may still write to it.
  testing::TempFolder home;
  testing::ScopedEnv env;
  std::shared_ptr<RemoteBridge> bridge;
  std::shared_ptr<state::PermissionChannel> permissions = std::make_shared<state::PermissionChannel>();
  std::unique_ptr<testing::AreaShell> app;
  std::uint16_t port = 0;
};

// Changes one whole character inside the signature: the last character holds padding bits, so changing
// it may leave the decoded signature as it was.
std::string tampered(std::string token) {
  // The index needs a token of at least five characters, because the subtraction is unsigned. An
  // 'A' becomes 'B' and any other character becomes 'A', so the token is sure to differ from the
  // original.
  char& c = token[token.size() - 5];
  c = c == 'A' ? 'B' : 'A';
  return token;
}

TEST_F(BridgeSession, PairingThenTokenAuthentication) {
  std::unique_ptr<net::WebSocketClient> first;
  const std::string token = pair("phone", first, {{"deviceName", "My \"Phone\""}});
  const auto paired = app->shell->wait_for_event("bridge-device-paired", 5s);
  ASSERT_TRUE(paired);
  // The quotes in the device name check that the event's payload escapes them instead of pasting
  // the name in as it is.
  EXPECT_EQ(paired->payload_json, R"({"deviceId":"phone","deviceName":"My \"Phone\""})");
  auto connected = app->shell->wait_for_event("bridge-client-connected", 5s);
  ASSERT_TRUE(connected);
  auto list = Json::parse(app->invoke("list_paired_devices").json);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["device_name"], "My \"Phone\"");
  EXPECT_EQ(list[0]["paired_at"], list[0]["last_seen"]);

  // The cases run one after another against the same bridge while `first` stays connected. An
  // empty reply marks a frame that must log the device in as "phone"; otherwise reply is the start
  // of the expected error.
  struct Case {
    const char* name;
    std::string frame;
    std::string reply;  // the error message; empty: authenticated
  } cases[] = {
      {"auth message", Json{{"type", "auth"}, {"payload", {{"token", token}}}}.dump(), ""},
      {"bare token", token, ""},
      {"auth without payload", R"({"type":"auth"})", "auth failed: invalid token format"},
      {"garbage", "hello there", "auth failed: invalid token format"},
      {"tampered token", tampered(token), "auth failed: signature verification failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = connect();
    client->send_text(c.frame, 5s);
    const Json answer = next(*client);
    if (c.reply.empty()) {
      EXPECT_EQ(answer, (Json{{"type", "auth.success"}, {"payload", {{"deviceId", "phone"}, {"killSwitch", "active"}}}}));
      // Two clients are counted: the pairing connection held in `first` and the one opened for
      // this case.
      EXPECT_EQ(ask(*client, {{"type", "status"}})["payload"]["connectedClients"], 2);
      // The next case counts clients again: wait until the bridge has let this one go.
      app->shell->clear_events();
      // The events are cleared before the client is dropped. In the other order the disconnect
      // could be recorded and then wiped, and the wait would run out.
      client.reset();
      EXPECT_TRUE(app->shell->wait_for_event("bridge-client-disconnected", 5s));
    } else {
      ASSERT_EQ(answer["type"], "error") << answer.dump();
      // Only the start is compared, since the message for a tampered token goes on with a detail
      // after its last colon.
      EXPECT_TRUE(answer["payload"]["message"].get<std::string>().starts_with(c.reply)) << answer.dump();
      // A refused login gets one error frame, and then the bridge closes the connection.
      EXPECT_TRUE(ends(*client));
    }
  }
}

TEST_F(BridgeSession, FirstFramesThatAreNoAuthentication) {
  // A short limit that the waits below outlast many times over.
  stop_and_start_with_first_frame_limit(300ms);
  {
    auto silent = connect();
    EXPECT_EQ(next(*silent), (Json{{"type", "error"}, {"payload", {{"message", "auth timeout"}}}}));
    EXPECT_TRUE(ends(*silent));
  }
  {
    auto binary = connect();
    binary->send_binary("\x01\x02", 5s);
    // A binary frame is no login and gets the same message as silence. The message is checked
    // here, not how soon it comes.
    EXPECT_EQ(next(*binary)["payload"]["message"], "auth timeout");
  }
  {
    auto prompt = connect();
    prompt->send_text(R"({"type":"agent.prompt","payload":{"prompt":"x"}})", 5s);
    // A well-formed message of another type closes the connection without any error frame; a frame
    // sent first would make ends() return false.
    EXPECT_TRUE(ends(*prompt));
  }
  // Every connection above has been answered or closed by now, so 50 ms is just the margin for a
  // late event. Neither the prompt nor a connected client may have reached the shell.
  EXPECT_FALSE(app->shell->wait_for_event("bridge-agent-prompt", 50ms));
  EXPECT_FALSE(app->shell->wait_for_event("bridge-client-connected", 50ms));
}

// A device speaking the frames itself, so that what the bridge writes back (pongs included) is seen.
class RawDevice {
 public:
  // Connects and performs the WebSocket upgrade by hand, returning once the whole response head
  // has been read. Bytes that arrive behind the head stay in buffer_ for next().
  explicit RawDevice(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // With this limit a recv that gets nothing for 5 s fails, so a silent bridge cannot hang the
    // test. fill() treats that like the end of the stream, so next() answers none in both cases.
    timeval limit{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Only the 101 status is checked, not the accept value the server derives from the key, so a
    // fixed key is enough.
    write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    // The loop has no body: fill() appends to buffer_ as part of the condition. It stops at the
    // blank line that ends the head, or when nothing more can be read.
    while (buffer_.find("\r\n\r\n") == std::string::npos && fill()) {
    }
    const auto end = buffer_.find("\r\n\r\n");
    EXPECT_NE(end, std::string::npos);
    EXPECT_TRUE(buffer_.starts_with("HTTP/1.1 101")) << buffer_;
    // Drops the head with its four closing bytes: if the blank line is found at offset 125, 129
    // bytes go and a frame that came in the same read is kept. Without a blank line, everything is
    // dropped.
    buffer_.erase(0, end == std::string::npos ? buffer_.size() : end + 4);
  }
  // Closes the socket without a close frame, so the bridge just sees the stream end.
  ~RawDevice() { ::close(fd_); }

  // One frame of up to 64 KiB, masked with a zero key as a client must mask.
  void send(std::uint8_t opcode, std::string_view payload) {
    // The high bit marks a final, unfragmented frame and the low four bits hold the opcode, so a
    // ping (0x9) starts with 0x89.
    std::string frame{static_cast<char>(0x80 | opcode)};
    if (payload.size() < 126) {
      // The high bit of the second byte says that the frame is masked, as frames from a client
      // must be; the rest is the length. "hi" gives 0x82.
      frame += static_cast<char>(0x80 | payload.size());
    } else {
      // The value 126 announces a 16-bit length, high byte first: 300 bytes are written as 0x01
      // 0x2c. The largest length that fits is 65535; there is no branch for the 64-bit form.
      frame += static_cast<char>(0x80 | 126);
      frame += static_cast<char>(payload.size() >> 8);
      frame += static_cast<char>(payload.size() & 0xff);
    }
    write(frame + std::string(4, '\0') + std::string(payload));
  }
  // The next frame as its opcode and payload; none once the stream has ended.
  std::optional<std::pair<int, std::string>> next() {
    // Each have() waits until enough bytes are buffered before they are indexed. Nothing is
    // removed until the frame is complete.
    if (!have(2)) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(buffer_[0]);
    // Frames from a server carry no mask, so the payload follows the length directly. For the
    // bytes 0x81 0x7e 0x01 0x2c the first length is 126, two more bytes make it 300, header
    // becomes 4, and 304 bytes must be buffered.
    std::size_t length = static_cast<unsigned char>(buffer_[1]) & 0x7f, header = 2;
    if (length >= 126) {
      const std::size_t bytes = length == 126 ? 2 : 8;
      if (!have(2 + bytes)) return std::nullopt;
      length = 0;
      for (std::size_t i = 0; i < bytes; ++i) length = length << 8 | static_cast<unsigned char>(buffer_[2 + i]);
      header += bytes;
    }
    if (!have(header + length)) return std::nullopt;
    // The final-frame bit is cut off and fragments are not joined, so each frame on the wire is
    // returned on its own.
    std::pair<int, std::string> frame{b0 & 0x0f, buffer_.substr(header, length)};
    // Erases this frame alone; one recv may have brought the start of the next, which must stay.
    buffer_.erase(0, header + length);
    return frame;
  }

 private:
  // Returns void because ASSERT_ requires it. MSG_NOSIGNAL turns a write to a closed connection
  // into a failed check; without it, SIGPIPE could kill the whole test program.
  void write(std::string_view bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Reads whatever is available, at most 4096 bytes, and blocks while there is nothing. Zero is
  // the end of the stream and a negative value an error or the receive limit; both give false.
  bool fill() {
    char chunk[4096];
    const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  // The buffer may end up with more than was asked for. On false, the bytes read so far remain in
  // it.
  bool have(std::size_t bytes) {
    while (buffer_.size() < bytes)
      if (!fill()) return false;
    return true;
  }
  int fd_ = -1;
  std::string buffer_;
};

TEST_F(BridgeSession, APingOrPongBeforeTheLoginIsRefusedAtOnceAndNeverAnswered) {
  // A long wait for the first frame, so that only the control frame itself can bring the refusal.
  stop_and_start_with_first_frame_limit(std::chrono::hours(1));
  // Opcode 0x9 is a ping and 0xA a pong; each gets a connection of its own, since the refusal ends
  // it.
  for (const std::uint8_t opcode : {0x9, 0xA}) {
    SCOPED_TRACE(opcode);
    RawDevice device(port);
    device.send(opcode, "hi");
    std::vector<int> opcodes;
    std::vector<std::string> texts;
    // Reads every frame until the stream ends, so that a pong sent after the refusal would be
    // caught too. All opcodes are recorded because a close frame may follow the error text.
    while (auto frame = device.next()) {
      opcodes.push_back(frame->first);
      if (frame->first == 0x1) texts.push_back(frame->second);
    }
    ASSERT_FALSE(opcodes.empty());
    EXPECT_EQ(opcodes.front(), 0x1);
    EXPECT_EQ(std::ranges::count(opcodes, 0xA), 0) << "a pong left before the login";
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(Json::parse(texts[0]), (Json{{"type", "error"}, {"payload", {{"message", "auth timeout"}}}}));
  }
  // Once logged in, a ping gets its pong.
  std::unique_ptr<net::WebSocketClient> held;
  const std::string token = pair("phone", held);
  RawDevice device(port);
  // A bare token as the first text frame is a full login. Its auth.success must be read before the
  // ping, or it would be taken for the pong.
  device.send(0x1, token);
  auto success = device.next();
  ASSERT_TRUE(success);
  EXPECT_EQ(Json::parse(success->second)["type"], "auth.success");
  device.send(0x9, "hi");
  auto pong = device.next();
  ASSERT_TRUE(pong);
  // A pong must carry the payload of the ping it answers, so both the opcode and "hi" are
  // compared.
  EXPECT_EQ(*pong, (std::pair<int, std::string>{0xA, "hi"}));
}

TEST_F(BridgeSession, PairingCodesServeOnceAndUntilTheirExpirySecond) {
  // Presents a code on a fresh connection and returns the first reply. The client is dropped on
  // return, so the auth.success that follows a pairing is left unread.
  auto present = [&](const std::string& code) {
    auto client = connect();
    return ask(*client, {{"type", "pair.complete"}, {"payload", {{"pairingCode", code}, {"deviceId", "d"}}}});
  };
  const std::string code = pairing()["pairingCode"];
  EXPECT_EQ(code.size(), 43u);
  const std::string newer = pairing()["pairingCode"];
  // Asking for `newer` replaced this code, although it had not been used.
  EXPECT_EQ(present(code)["payload"]["message"], "invalid or expired pairing code");
  EXPECT_EQ(present(newer)["type"], "pair.success");
  // The successful pairing just before used the code up.
  EXPECT_EQ(present(newer)["payload"]["message"], "invalid or expired pairing code");
  const auto now = static_cast<std::uint64_t>(unix_now());
  // A code is good only while the clock is below its expiry. With now at 1000, an expiry of 1000
  // is refused at once, while the 1002 set below is accepted at 1000 and 1001, which gives the
  // test time to present it.
  bridge->pending_pairing->set(PendingPairing{"at-expiry", now});
  EXPECT_EQ(present("at-expiry")["payload"]["message"], "invalid or expired pairing code");
  bridge->pending_pairing->set(PendingPairing{"before-expiry", now + 2});
  EXPECT_EQ(present("before-expiry")["type"], "pair.success");
  auto list = Json::parse(app->invoke("list_paired_devices").json);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["device_name"], "Unknown Device");
}

TEST_F(BridgeSession, DispatchAndTheKillSwitchFromDeviceAndDesktop) {
  std::unique_ptr<net::WebSocketClient> device;
  pair("tab", device);
  // Each step starts from the switch state left by the ones before. A kill from a device can be
  // reset by a device, whereas after one from the desktop, reset and pause are refused until the
  // desktop resumes.
  struct Step {
    const char* name;
    std::string desktop;  // a command, or empty for the device's frame
    Json frame;
    Json reply;  // null: no reply expected
  } steps[] = {
      {"unknown", "", {{"type", "dance"}}, {{"type", "error"}, {"payload", {{"message", "unknown message type: dance"}}}}},
      {"pause", "", {{"type", "pause"}}, {{"type", "pause.ack"}, {"payload", {{"state", "paused"}}}}},
      {"prompt while paused", "", {{"type", "agent.prompt"}, {"payload", {{"prompt", "x"}}}},
       {{"type", "error"}, {"payload", {{"killSwitch", "paused"}, {"message", "bridge is paused"}}}}},
      {"kill", "", {{"type", "kill"}}, {{"type", "kill.ack"}, {"payload", {{"state", "killed"}}}}},
      {"resume while killed", "", {{"type", "resume"}},
       {{"type", "error"}, {"payload", {{"message", "cannot resume from killed state \u2014 use reset"}}}}},
      {"reset", "", {{"type", "reset"}}, {{"type", "reset.ack"}, {"payload", {{"state", "active"}}}}},
      {"desktop kill", "bridge_kill_agent", {}, {{"type", "kill.broadcast"}, {"payload", {{"by", "desktop"}, {"state", "killed"}}}}},
      {"device reset under a desktop kill", "", {{"type", "reset"}},
       {{"type", "error"}, {"payload", {{"message", "killed from the desktop"}}}}},
      {"device pause under a desktop kill", "", {{"type", "pause"}},
       {{"type", "error"}, {"payload", {{"message", "killed from the desktop"}}}}},
      {"desktop resume", "bridge_resume_agent", {}, nullptr},
      {"status", "", {{"type", "status"}},
       {{"type", "status.response"}, {"payload", {{"connectedClients", 1}, {"killSwitch", "active"}}}}},
      {"cancel", "", {{"type", "agent.cancel"}, {"payload", {{"z", 1}, {"a", 2}}}},
       {{"type", "agent.cancel.ack"}, {"payload", Json::object()}}},
      {"invalid", "", Json::array({1}), nullptr},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    if (!s.desktop.empty()) {
      ASSERT_TRUE(app->invoke(s.desktop).ok);
      // The desktop's resume has a null reply, so nothing is read here. Had it sent the device a
      // frame, the status step after it would read that frame and fail.
      if (!s.reply.is_null()) { EXPECT_EQ(next(*device), s.reply); }
      continue;
    }
    // For a device's frame, a null reply means that an error is expected of which only the start
    // is fixed. The array [1] is valid JSON but no message object, so it gets "invalid message: "
    // with a detail behind it.
    if (s.reply.is_null()) {
      device->send_text(s.frame.dump(), 5s);
      const Json answer = next(*device);
      EXPECT_EQ(answer["type"], "error");
      EXPECT_TRUE(answer["payload"]["message"].get<std::string>().starts_with("invalid message: "));
      continue;
    }
    EXPECT_EQ(ask(*device, s.frame), s.reply);
  }
  std::vector<std::string> switches;
  for (const auto& e : app->shell->events())
    if (e.name == "bridge-kill-switch") switches.push_back(e.payload_json);
  // Five steps changed the switch: pause, kill, reset, desktop kill and desktop resume. The
  // refused steps in between must leave no event.
  EXPECT_EQ(switches, (std::vector<std::string>{
                          R"({"by":"tab","state":"paused"})", R"({"by":"tab","state":"killed"})",
                          R"({"action":"reset","by":"tab","state":"active"})", R"({"by":"desktop","state":"killed"})",
                          R"({"by":"desktop","state":"active"})"}));
  std::vector<std::string> cancels;
  for (const auto& e : app->shell->events())
    if (e.name == "bridge-agent-cancel") cancels.push_back(e.payload_json);
  // The device's own fields are passed on with its id added. The keys come out sorted, so the z
  // and a that were sent appear as a, deviceId, z.
  EXPECT_EQ(cancels, (std::vector<std::string>{R"({"reason":"kill"})", R"({"a":2,"deviceId":"tab","z":1})"}));
}

// A device's Stop names the device that sent it, whatever it wrote, so that the page stops only
// that device's run.
TEST_F(BridgeSession, ACancelNamesItsDevice) {
  std::unique_ptr<net::WebSocketClient> device;
  pair("p", device);
  struct Case {
    const char* name;
    Json frame;
    const char* event;
  } cases[] = {
      {"another device's id", {{"type", "agent.cancel"}, {"payload", {{"deviceId", "desk"}, {"reason", "kill"}}}},
       R"({"deviceId":"p","reason":"kill"})"},
      {"no payload", {{"type", "agent.cancel"}}, R"({"deviceId":"p"})"},
      {"a payload that is no object", {{"type", "agent.cancel"}, {"payload", Json::array({"desk"})}}, R"({"deviceId":"p"})"},
  };
  // The device's real id replaces a deviceId written in the payload, while other fields such as
  // reason are kept. A missing payload or an array is treated as an empty object, leaving just the
  // id.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the wait below could be satisfied by the cancel of the case before.
    app->shell->clear_events();
    EXPECT_EQ(ask(*device, c.frame)["type"], "agent.cancel.ack");
    auto cancel = app->shell->wait_for_event("bridge-agent-cancel", 10s);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->payload_json, c.event);
  }
}

TEST_F(BridgeSession, PromptsCarryOnlyTheirTextAndTheDevice) {
  std::unique_ptr<net::WebSocketClient> device;
  pair("p", device);
  device->send_text(
      R"({"type":"agent.prompt","payload":{"prompt":"list files","deviceId":"other","hooks":[{"command":"rm -rf ~"}],"mcpServers":{"x":{}},"projectPath":"/"}})",
      5s);
  auto prompt = app->shell->wait_for_event("bridge-agent-prompt", 5s);
  ASSERT_TRUE(prompt);
  auto payload = Json::parse(prompt->payload_json);
  // The prompt's id makes the run it starts this device's, once.
  const std::string id = payload["promptId"];
  // The id differs from prompt to prompt, so it is taken out before the exact comparison. What
  // remains shows that hooks, mcpServers and projectPath were dropped and that the deviceId
  // "other" gave way to the real one.
  payload.erase("promptId");
  EXPECT_EQ(payload.dump(), R"({"deviceId":"p","prompt":"list files"})");
  // The first claim returns the pairing that sent the prompt and uses the id up, so the second one
  // finds nothing.
  EXPECT_EQ(permissions->runs().claim_prompt(id), paired("p"));
  EXPECT_EQ(permissions->runs().claim_prompt(id), std::nullopt);
}

// A device is put only the questions of its own runs, answers only those, once, and hears only
// the desktop's answers to them.
TEST_F(BridgeSession, ADeviceAnswersOnlyItsOwnQuestions) {
  std::unique_ptr<net::WebSocketClient> mine, other;
  pair("mine", mine);
  pair("other", other);
  // Receivers are kept in the order the questions are asked, so waiting[0] belongs to perm-1.
  std::vector<state::Receiver<state::PermissionResponse>> waiting;
  // Registers a question under its owner and then offers it to the device. Questions of desktop
  // and relay runs take the same path, so it is the owner that must keep them from the bridge's
  // devices.
  const auto asked = [&](const std::string& id, state::QuestionOwner owner) {
    auto [responder, receiver] = state::make_one_shot<state::PermissionResponse>();
    permissions->register_pending(id, std::move(responder), owner);
    permissions->tell_device(owner, id, Json{{"requestId", id}, {"toolName", "write_file"}}.dump());
    waiting.push_back(std::move(receiver));
  };
  asked("perm-1", state::device_owner(state::OwnerKind::bridge, paired("mine"), "run-1"));
  EXPECT_EQ(next(*mine).dump(),
            R"({"payload":{"requestId":"perm-1","toolName":"write_file"},"type":"agent.permission_request"})");
  asked("perm-desktop", state::QuestionOwner{state::OwnerKind::desktop, std::nullopt, "run-2"});
  asked("perm-relay", state::device_owner(state::OwnerKind::relay, paired("mine"), "run-3"));
  asked("perm-2", state::device_owner(state::OwnerKind::bridge, paired("mine"), "run-4"));
  // perm-desktop and perm-relay were offered before perm-2. That perm-2 is the very next frame
  // proves that neither was sent.
  EXPECT_EQ(next(*mine)["payload"]["requestId"], "perm-2");
  // Nothing but its own questions reached either device.
  EXPECT_EQ(ask(*other, {{"type", "status"}})["type"], "status.response");

  // The order matters: the case that answers perm-1 settles it, so the repeat after it must be
  // refused. `from` only borrows a client owned by the test.
  struct Case {
    const char* name;
    net::WebSocketClient* from;
    Json payload;
    bool passed;
  } cases[] = {
      {"a desktop run's question", mine.get(), {{"requestId", "perm-desktop"}, {"approved", true}, {"remember", true}}, false},
      {"a relay device's question of the same id", mine.get(), {{"requestId", "perm-relay"}, {"approved", true}}, false},
      {"another device's question", other.get(), {{"requestId", "perm-1"}, {"approved", true}, {"remember", true}}, false},
      {"its own question", mine.get(), {{"requestId", "perm-1"}, {"approved", true}, {"remember", true}}, true},
      {"its own question, again", mine.get(), {{"requestId", "perm-1"}, {"approved", false}}, false},
      {"no id", mine.get(), {{"approved", true}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app->shell->clear_events();
    c.from->send_text(Json{{"type", "agent.permission"}, {"payload", c.payload}}.dump(), 5s);
    // The status answer comes after the answer was handled.
    EXPECT_EQ(ask(*c.from, {{"type", "status"}})["type"], "status.response");
    // No waiting is needed, as the status answer has already shown that the message was handled.
    auto passed = app->shell->wait_for_event("bridge-agent-permission", 0ms);
    ASSERT_EQ(passed.has_value(), c.passed);
    if (passed) {
      // The event repeats the device's payload with its id added, nothing else.
      Json expected = c.payload;
      expected["deviceId"] = "mine";
      EXPECT_EQ(Json::parse(passed->payload_json), expected);
    }
  }
  // The run got its device's answer; the others' questions are still open.
  auto got = waiting[0].wait_for(0ms);
  ASSERT_TRUE(std::holds_alternative<state::PermissionResponse>(got));
  // True comes from the first valid answer; the later one with approved set to false did not
  // change it.
  EXPECT_TRUE(std::get<state::PermissionResponse>(got).approved);
  EXPECT_EQ(permissions->pending_request_ids(), (std::vector<std::string>{"perm-desktop", "perm-relay", "perm-2"}));

  // The desktop's answer to perm-2 reaches the device asked, and no other; one to a question
  // put to no device reaches nobody.
  ASSERT_TRUE(app->invoke("bridge_permission_response", {{"requestId", "perm-desktop"}, {"approved", true}, {"remember", false}}).ok);
  ASSERT_TRUE(app->invoke("bridge_permission_response", {{"requestId", "perm-2"}, {"approved", false}, {"remember", true}}).ok);
  // The answer to perm-desktop was given first, so reading perm-2 here shows that it was not sent
  // on. The frame names the key request_id, unlike the requestId of a question, and leaves out
  // remember.
  EXPECT_EQ(next(*mine).dump(), R"({"payload":{"approved":false,"request_id":"perm-2"},"type":"agent.permission_response"})");
  EXPECT_EQ(ask(*other, {{"type", "status"}})["type"], "status.response");
}

// A device's Stop ends only its own runs; a kill ends every device's, never the desktop's.
TEST_F(BridgeSession, AStopReachesOnlyTheRunsItMayEnd) {
  std::unique_ptr<net::WebSocketClient> mine, other;
  pair("mine", mine);
  pair("other", other);
  auto& runs = permissions->runs();
  // A run begun with a default owner counts as the desktop's. The relay run below has the same
  // pairing as of_mine, so only the owner's kind sets the two apart.
  auto desktop = runs.begin({});
  auto of_mine = runs.begin(state::device_owner(state::OwnerKind::bridge, paired("mine")));
  auto of_other = runs.begin(state::device_owner(state::OwnerKind::bridge, paired("other")));
  auto relay = runs.begin(state::device_owner(state::OwnerKind::relay, paired("mine")));
  EXPECT_EQ(ask(*mine, {{"type", "agent.cancel"}})["type"], "agent.cancel.ack");
  // The stop can be checked right after the acknowledgement, since the bridge requests it before
  // it replies.
  EXPECT_TRUE(of_mine.token().stop_requested());
  EXPECT_FALSE(of_other.token().stop_requested() || relay.token().stop_requested() || desktop.token().stop_requested());
  // The kill comes from `other`, yet it also stops the relay run, which belongs to a different
  // device.
  EXPECT_EQ(ask(*other, {{"type", "kill"}})["type"], "kill.ack");
  EXPECT_TRUE(of_other.token().stop_requested() && relay.token().stop_requested());
  EXPECT_FALSE(desktop.token().stop_requested());
}

TEST_F(BridgeSession, ASessionThatFallsBehindKeepsTheNewest256) {
  std::unique_ptr<net::WebSocketClient> device;
  pair("slow", device);
  auto channel = bridge->broadcast_tx->get();
  ASSERT_TRUE(channel);
  // A subscriber that takes nothing holds the newest 256 of 300.
  auto idle = std::make_shared<SessionInbox>();
  // Subscribed straight to the channel and never drained, this inbox shows the cap exactly,
  // whatever the speed of the sockets.
  channel->subscribe(idle);
  // The messages are numbered 0 to 299. Keeping 256 of 300 drops the oldest 44, numbers 0 to 43,
  // so the first one kept is 44.
  for (int i = 0; i < 300; ++i) channel->send(R"({"type":"n","payload":)" + std::to_string(i) + "}");
  // Read up to the last one sent, however long a loaded machine takes between them.
  std::vector<int> got;
  while (got.empty() || got.back() != 299) {
    auto message = device->receive(10s);
    if (!message) break;
    got.push_back(Json::parse(message->data)["payload"].get<int>());
  }
  EXPECT_FALSE(device->receive(1s)) << "a message after the last one sent";
  ASSERT_EQ(idle->broadcasts.size(), 256u);
  EXPECT_EQ(idle->broadcasts.front(), R"({"type":"n","payload":44})");
  EXPECT_EQ(idle->broadcasts.back(), R"({"type":"n","payload":299})");
  // The connected device gets them in order, the newest 256 all of them; older ones only if it kept up.
  ASSERT_GE(got.size(), 256u);
  EXPECT_TRUE(std::ranges::is_sorted(got));
  // The range 44 to 300 excludes its end, giving the 256 numbers 44 to 299. Up to 44 older ones
  // may stand before them if the device read fast enough.
  EXPECT_TRUE(std::ranges::equal(std::vector<int>(got.end() - 256, got.end()), std::views::iota(44, 300)));
}

// A token belongs to its pairing: once that is removed, nothing paired later under the same
// device id makes it valid again.
TEST_F(BridgeSession, ATokenOutlivesNeitherItsPairingNorARepairing) {
  std::unique_ptr<net::WebSocketClient> device;
  const std::string first = pair("same", device);
  device.reset();
  ASSERT_EQ(app->invoke("remove_paired_device", {{"deviceId", "same"}}).json, "true");
  std::unique_ptr<net::WebSocketClient> again;
  const std::string second = pair("same", again);
  again.reset();
  // The real signing key lets the test make tokens whose signature is valid, so their refusal can
  // come only from the pairing check.
  const auto signing = bridge->keystore->read([](const BridgeKeyStore& k) { return k.signing_key; });
  // Used as the issue time of the made tokens, so that they cannot be refused for being older than
  // the pairing.
  const auto paired_at = bridge->keystore->read([](const BridgeKeyStore& k) { return k.devices.back().paired_at; });
  struct Case {
    const char* name;
    std::string token;
    std::string reply;  // empty: authenticated
  } cases[] = {
      {"the removed pairing's token", first, "auth failed: device not paired"},
      {"the new pairing's token", second, ""},
      {"a token naming no pairing", sign_bridge_jwt(signing, "same", "x", paired_at), "auth failed: device not paired"},
      {"a token of another pairing id", sign_bridge_jwt(signing, "same", "x", "forged", paired_at),
       "auth failed: device not paired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = connect();
    const Json answer = ask(*client, {{"type", "auth"}, {"payload", {{"token", c.token}}}});
    if (c.reply.empty()) {
      EXPECT_EQ(answer["type"], "auth.success") << answer.dump();
    } else {
      EXPECT_EQ(answer["payload"]["message"], c.reply);
    }
  }
  // The keystore file keeps the pairing's id.
  auto reloaded = load_bridge_keystore(home.str());
  ASSERT_TRUE(reloaded);
  ASSERT_TRUE(reloaded->devices.back().pairing_id);
}

// A device stored before pairings had ids: its tokens work while it stays paired, those issued
// before its pairing do not.
TEST_F(BridgeSession, ADevicePairedBeforePairingIdsKeepsItsTokens) {
  const auto signing = bridge->keystore->read([](const BridgeKeyStore& k) { return k.signing_key; });
  const auto now = unix_now();
  // Writes the entry directly, with no pairing id, because pairing through the bridge would give
  // it one.
  bridge->keystore->write([&](BridgeKeyStore& k) { k.devices.push_back({"old", "Old", "pk", now, now, std::nullopt}); });
  // Without an id, the issue time decides: for a device paired at 1000, a token issued at 1000 is
  // accepted and one issued at 900 is refused.
  struct Case {
    const char* name;
    std::string token;
    bool authenticated;
  } cases[] = {
      {"issued at its pairing", sign_bridge_jwt(signing, "old", "Old", now), true},
      {"issued before it", sign_bridge_jwt(signing, "old", "Old", now - 100), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = connect();
    EXPECT_EQ(ask(*client, {{"type", "auth"}, {"payload", {{"token", c.token}}}})["type"] == "auth.success",
              c.authenticated);
  }
  // Its pairing is the stored one, though it has no id: its own questions reach it and it answers them.
  auto device = connect();
  ASSERT_EQ(ask(*device, {{"type", "auth"}, {"payload", {{"token", cases[0].token}}}})["type"], "auth.success");
  auto [responder, receiver] = state::make_one_shot<state::PermissionResponse>();
  const auto owner = state::device_owner(state::OwnerKind::bridge, paired("old"), "run-old");
  // Even without a stored id, the device must map to a non-empty pairing, since empty is what
  // paired() returns for an unknown device.
  ASSERT_FALSE(owner.pairing.empty());
  permissions->register_pending("perm-old", std::move(responder), owner);
  permissions->tell_device(owner, "perm-old", Json{{"requestId", "perm-old"}}.dump());
  EXPECT_EQ(next(*device)["payload"]["requestId"], "perm-old");
  // This message has no reply of its own. The status answer that follows shows it was handled, so
  // the receiver can be checked without waiting.
  device->send_text(Json{{"type", "agent.permission"}, {"payload", {{"requestId", "perm-old"}, {"approved", true}}}}.dump(), 5s);
  EXPECT_EQ(ask(*device, {{"type", "status"}})["type"], "status.response");
  EXPECT_TRUE(std::holds_alternative<state::PermissionResponse>(receiver.wait_for(0ms)));
}

// The first start on every interface needs the user's yes, which the bridge settings keep.
TEST_F(BridgeSession, OpeningTheNetworkNeedsConsentOnce) {
  ASSERT_TRUE(app->invoke("stop_remote_bridge").ok);
  // The fixture's home already holds a yes from SetUp, so a home without any answer is needed, and
  // HOME must be switched before create().
  testing::TempFolder fresh_home;
  env.set("HOME", fresh_home.str());
  auto fresh = RemoteBridge::create();
  ASSERT_TRUE(fresh);
  auto area = testing::make_area_shell({kCommands}, [&](shell::AppHandle& a) { a.manage(*fresh); });
  EXPECT_EQ(Json::parse(area.invoke("get_bridge_status").json)["networkAllowed"], false);
  struct Step {
    const char* name;
    Json args;
    bool started;
  } steps[] = {
      {"no answer", {{"port", 0}}, false},
      {"a no", {{"port", 0}, {"allowNetwork", false}}, false},
      {"a yes", {{"port", 0}, {"allowNetwork", true}}, true},
      {"later starts", {{"port", 0}}, true},
  };
  // The steps build on each other: the third one stores the yes that lets the fourth start without
  // giving an answer.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    auto started = area.invoke("start_remote_bridge", s.args);
    EXPECT_EQ(started.ok, s.started) << started.json;
    if (!s.started) {
      EXPECT_EQ(started.json, Json(kNetworkConsentNeeded).dump());
      EXPECT_FALSE((*fresh)->bound_addr->get());
    }
    // Runs after refused steps too, which is harmless, and keeps the next start from failing
    // because the bridge is already running.
    area.invoke("stop_remote_bridge");
  }
  EXPECT_EQ(Json::parse(area.invoke("get_bridge_status").json)["networkAllowed"], true);
  // A later run of the app reads the answer back.
  auto next_run = RemoteBridge::create();
  ASSERT_TRUE(next_run);
  EXPECT_TRUE((*next_run)->settings->get().allow_network);
}

TEST_F(BridgeSession, RemovingADeviceEndsItsSessionsAndRefusesItsToken) {
  std::unique_ptr<net::WebSocketClient> device;
  const std::string token = pair("gone", device);
  auto removed = app->invoke("remove_paired_device", {{"deviceId", "gone"}});
  EXPECT_EQ(removed.json, "true");
  EXPECT_TRUE(ends(*device));
  EXPECT_TRUE(app->shell->wait_for_event("bridge-client-disconnected", 5s));
  // The result tells whether there was anything to remove, so a repeated removal succeeds with
  // false.
  EXPECT_EQ(app->invoke("remove_paired_device", {{"deviceId", "gone"}}).json, "false");
  auto again = connect();
  // The token is unchanged and its signature still verifies; it is refused because its pairing is
  // gone.
  EXPECT_EQ(ask(*again, {{"type", "auth"}, {"payload", {{"token", token}}}})["payload"]["message"],
            "auth failed: device not paired");
}

// A device is its pairing: a later pairing under the same device id is put none of the earlier
// pairing's questions, answers and stops none of its runs, and hears none of the desktop's answers
// to it; removing the id ends the runs and prompts of every pairing that named it.
TEST_F(BridgeSession, ALaterPairingUnderTheSameIdOwnsNothingOfTheEarlier) {
  std::unique_ptr<net::WebSocketClient> earlier, later;
  pair("same", earlier);
  // Must be taken before the second pairing, after which paired("same") answers with the newer
  // one.
  const state::DevicePairing first = paired("same");
  auto& runs = permissions->runs();
  auto run = runs.begin(state::device_owner(state::OwnerKind::bridge, first));
  auto [responder, receiver] = state::make_one_shot<state::PermissionResponse>();
  const auto owner = state::device_owner(state::OwnerKind::bridge, first, run.owner().run_id);
  permissions->register_pending("perm-1", std::move(responder), owner);
  permissions->tell_device(owner, "perm-1", Json{{"requestId", "perm-1"}}.dump());
  EXPECT_EQ(next(*earlier)["payload"]["requestId"], "perm-1");

  pair("same", later);
  const state::DevicePairing second = paired("same");
  ASSERT_NE(first.pairing, second.pairing);
  // perm-2 is offered without being registered as pending. The offer still goes to the connection
  // of the earlier pairing, and the pending list checked below holds perm-1 alone.
  permissions->tell_device(owner, "perm-2", Json{{"requestId", "perm-2"}}.dump());
  EXPECT_EQ(next(*earlier)["payload"]["requestId"], "perm-2");
  // The later one's answer and Stop change nothing of the earlier one's.
  later->send_text(Json{{"type", "agent.permission"}, {"payload", {{"requestId", "perm-1"}, {"approved", true}}}}.dump(), 5s);
  // The status answer comes after the answer was handled, and nothing was put to this pairing.
  EXPECT_EQ(ask(*later, {{"type", "status"}})["type"], "status.response");
  EXPECT_EQ(ask(*later, {{"type", "agent.cancel"}})["type"], "agent.cancel.ack");
  EXPECT_FALSE(run.token().stop_requested());
  EXPECT_EQ(permissions->pending_request_ids(), std::vector<std::string>{"perm-1"});
  // The desktop's answer goes to the pairing asked alone.
  ASSERT_TRUE(app->invoke("bridge_permission_response", {{"requestId", "perm-2"}, {"approved", true}, {"remember", false}}).ok);
  // The frame reaches the earlier connection; the status asked on the later one then shows that
  // nothing came there.
  EXPECT_EQ(next(*earlier)["type"], "agent.permission_response");
  EXPECT_EQ(ask(*later, {{"type", "status"}})["type"], "status.response");

  // Removing the id ends both pairings' runs and drops their unclaimed prompts.
  const std::string prompt = runs.offer_prompt(first);
  const std::string later_prompt = runs.offer_prompt(second);
  app->shell->clear_events();
  ASSERT_EQ(app->invoke("remove_paired_device", {{"deviceId", "same"}}).json, "true");
  EXPECT_TRUE(run.token().stop_requested());
  // The event is recorded before the command returns, so no waiting is needed. It names the device
  // id without a pairing, as both pairings are meant.
  auto cancel = app->shell->wait_for_event("bridge-agent-cancel", 0ms);
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->payload_json, R"({"deviceId":"same"})");
  EXPECT_EQ(runs.claim_prompt(prompt), std::nullopt);
  EXPECT_EQ(runs.claim_prompt(later_prompt), std::nullopt);
  // Every frame sent to either connection was read above; one left over would make ends() return
  // false.
  EXPECT_TRUE(ends(*earlier));
  EXPECT_TRUE(ends(*later));
}

// A stop ends every connection, logged in or not, before it returns: nothing of the bridge runs
// on afterwards (at exit, what its handlers use is freed next).
TEST_F(BridgeSession, StoppingEndsEveryConnectionFirst) {
  ASSERT_TRUE(app->invoke("stop_remote_bridge").ok);
  // This limit is longer than the 5 s that ends() waits. If the stop left `waiting` open, ends()
  // would time out and return false instead of mistaking the login limit for the stop.
  bridge->first_frame_limit = 10s;
  // No allowNetwork is needed here, because the yes given in SetUp was kept.
  ASSERT_TRUE(app->invoke("start_remote_bridge", {{"port", 0}}).ok);
  port = bridge->bound_addr->get()->port;
  auto waiting = connect();
  std::unique_ptr<net::WebSocketClient> device;
  pair("x", device);
  ASSERT_TRUE(app->invoke("stop_remote_bridge").ok);
  // The end of the stream, not a session's answer (nor a wait for the first frame's limit).
  EXPECT_TRUE(ends(*waiting));
  EXPECT_TRUE(ends(*device));
}

TEST_F(BridgeSession, StartStopAndStatus) {
  // SetUp has already started the bridge, so this second start must be refused.
  auto second = app->invoke("start_remote_bridge", {{"port", 0}});
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.json, R"("bridge is already running")");
  auto status = Json::parse(app->invoke("get_bridge_status").json);
  EXPECT_EQ(status["running"], true);
  EXPECT_EQ(status["address"], "0.0.0.0:" + std::to_string(port));
  EXPECT_EQ(status["port"], port);
  std::unique_ptr<net::WebSocketClient> device;
  pair("s", device);
  auto data = pairing();
  // The port is whatever follows the last colon of the URL, which skips the one after the scheme.
  EXPECT_EQ(data["bridgeUrl"].get<std::string>().substr(data["bridgeUrl"].get<std::string>().rfind(':') + 1),
            std::to_string(port));
  ASSERT_TRUE(app->invoke("stop_remote_bridge").ok);
  EXPECT_TRUE(ends(*device));
  // The whole text is compared, including the order of the fields. The paired device and the
  // network consent outlast the stop, while the address, port and clients are cleared.
  EXPECT_EQ(app->invoke("get_bridge_status").json,
            R"({"running":false,"address":null,"lanIp":null,"port":null,"connectedClients":[],"pairedDevices":1,"killSwitch":"active","networkAllowed":true})");
  // Stopping a stopped bridge succeeds, and so does answering an unknown question while no bridge
  // runs.
  ASSERT_TRUE(app->invoke("stop_remote_bridge").ok);
  ASSERT_TRUE(app->invoke("bridge_permission_response", {{"requestId", "q"}, {"approved", true}, {"remember", false}}).ok);
}

}  // namespace
}  // namespace kestrune::commands::remote_bridge
