// The WebSocket client against the scripted loopback server: handshake headers, messages both
// ways, fragments, pings, both closing handshakes, a cut connection, refusals, TLS, time limits
// and the stop token.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <thread>

#include "fakes/websocket_fake.h"
#include "net/websocket_client.h"

namespace kestrune::net {
namespace {

using fakes::FakeWebSocketServer;
using fakes::WsScript;
using namespace std::chrono_literals;

std::unique_ptr<WebSocketClient> open(const FakeWebSocketServer& server, std::string_view path, WsOptions options = {}) {
  auto client = WebSocketClient::connect(server.url(path), std::move(options));
  EXPECT_TRUE(client) << (client ? "" : client.error().message);
  return client ? std::move(*client) : nullptr;
}

TEST(WebSocketClient, HeadersMessagesFragmentsPingsAndACleanClose) {
  FakeWebSocketServer server;
  server.play(WsScript()
                  .expect(2)
                  .text("hello")
                  .binary(std::string("\x00\x01\xff", 3))
                  .fragments({"frag", "men", "ted"})
                  .ping("are you there")
                  .text("after ping")
                  .await_close());
  WsOptions options;
  options.headers = {{"Authorization", "Bearer k"}, {"X-Extra", "one"}};
  auto client = open(server, "/v1/realtime?key=a%2Bb", options);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->send_text("{\"type\":\"hi\"}", 5s));
  ASSERT_TRUE(client->send_binary(std::string("\x10\x00", 2), 5s));
  struct Expected {
    bool text;
    std::string data;
  };
  for (const Expected& want : {Expected{true, "hello"}, Expected{false, std::string("\x00\x01\xff", 3)},
                               Expected{true, "fragmented"}, Expected{true, "after ping"}}) {
    auto got = client->receive(10s);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->text, want.text);
    EXPECT_EQ(got->data, want.data);
  }
  ASSERT_TRUE(client->ping("p", 5s));
  ASSERT_TRUE(client->close(1000, "bye"));

  auto record = server.wait_finished(0);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->target, "/v1/realtime?key=a%2Bb");
  EXPECT_EQ(record->header("Authorization"), "Bearer k");
  EXPECT_EQ(record->header("X-Extra"), "one");
  EXPECT_EQ(record->header("Sec-WebSocket-Version"), "13");
  EXPECT_EQ(record->header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  ASSERT_EQ(record->messages.size(), 2u);
  EXPECT_TRUE(record->messages[0].text);
  EXPECT_EQ(record->messages[0].data, "{\"type\":\"hi\"}");
  EXPECT_FALSE(record->messages[1].text);
  EXPECT_EQ(record->messages[1].data, std::string("\x10\x00", 2));
  EXPECT_EQ(record->pongs, std::vector<std::string>{"are you there"});
  EXPECT_EQ(record->close_code, 1000);
  EXPECT_TRUE(record->all_masked);
}

TEST(WebSocketClient, LargeMessagesGoOutInFragmentsWhenAsked) {
  FakeWebSocketServer server;
  server.play(WsScript().expect(1).await_close());
  WsOptions options;
  options.fragment_size = 1000;
  auto client = open(server, "/", options);
  ASSERT_TRUE(client);
  const std::string big(4500, 'x');
  ASSERT_TRUE(client->send_text(big, 5s));
  auto record = server.wait_messages(0, 1);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->messages.size(), 1u);
  EXPECT_EQ(record->messages[0].data, big);
  ASSERT_GE(record->frame_opcodes.size(), 2u);
  EXPECT_EQ(record->frame_opcodes.front(), 1);
  EXPECT_EQ(record->frame_opcodes[1], 0);
  client->close();
}

TEST(WebSocketClient, EndsOfTheConnectionComeAfterTheMessagesBeforeThem) {
  struct Case {
    const char* name;
    WsScript script;
    WsErrorKind kind;
    int code;
  };
  Case cases[] = {
      {"server close", WsScript().text("last").close(4001, "going"), WsErrorKind::Closed, 4001},
      {"abrupt cut", WsScript().text("last").drop(), WsErrorKind::Ended, 0},
  };
  for (auto& c : cases) {
    FakeWebSocketServer server;
    server.play(c.script);
    auto client = open(server, "/");
    ASSERT_TRUE(client) << c.name;
    auto first = client->receive(10s);
    ASSERT_TRUE(first) << c.name;
    EXPECT_EQ(first->data, "last") << c.name;
    auto end = client->receive(10s);
    ASSERT_FALSE(end) << c.name;
    EXPECT_EQ(end.error().kind, c.kind) << c.name << ": " << end.error().message;
    EXPECT_EQ(end.error().close_code, c.code) << c.name;
    if (c.kind == WsErrorKind::Closed) { EXPECT_EQ(end.error().close_reason, "going"); }
    // Sending after the end fails instead of looking successful.
    EXPECT_FALSE(client->send_text("late", 2s) && client->send_text("later", 2s)) << c.name;
    if (c.kind == WsErrorKind::Closed) { EXPECT_EQ(server.wait_finished(0)->close_code, 4001); }
  }
}

TEST(WebSocketClient, RefusalsAndBadRequestsFailTheConnect) {
  FakeWebSocketServer server;
  server.play(WsScript().refuse(401, "{\"error\":\"Unauthorized\"}"));
  auto refused = WebSocketClient::connect(server.url("/x"), WsOptions{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, WsErrorKind::Connect);
  EXPECT_EQ(refused.error().http_status, 401);
  EXPECT_NE(refused.error().message.find("401"), std::string::npos) << refused.error().message;

  WsOptions injected;
  injected.headers = {{"Authorization", "Bearer a\r\nX-Evil: 1"}};
  auto bad = WebSocketClient::connect(server.url("/x"), injected);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, WsErrorKind::Connect);
  EXPECT_NE(bad.error().message.find("invalid handshake header"), std::string::npos);
  EXPECT_EQ(bad.error().message.find("Evil"), std::string::npos);

  for (const char* address : {"http://127.0.0.1/", "ws://", "ws://h:port/"}) {
    auto wrong = WebSocketClient::connect(address, WsOptions{});
    ASSERT_FALSE(wrong) << address;
    EXPECT_EQ(wrong.error().kind, WsErrorKind::Connect) << address;
  }
  // Nothing listens on a port that was just closed.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof any;
  ::bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&any), &size);
  ::close(probe);
  auto nobody = WebSocketClient::connect("ws://127.0.0.1:" + std::to_string(ntohs(any.sin_port)) + "/", WsOptions{});
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error().kind, WsErrorKind::Connect);
}

TEST(WebSocketClient, SecureConnectionsCheckTheCertificate) {
  FakeWebSocketServer server(true);
  server.play(WsScript().expect(1).text("secret answer").await_close());
  WsOptions trusted;
  trusted.ca_file = server.ca_file();
  auto client = open(server, "/tls", trusted);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->send_text("q", 5s));
  auto answer = client->receive(10s);
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->data, "secret answer");
  ASSERT_TRUE(client->close());
  EXPECT_EQ(server.wait_finished(0)->messages.at(0).data, "q");

  // The same server without its anchor: the system's trust store does not know it.
  auto untrusted = WebSocketClient::connect(server.url("/tls"), WsOptions{});
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind, WsErrorKind::Connect);
  EXPECT_NE(untrusted.error().message.find("TLS handshake"), std::string::npos) << untrusted.error().message;
}

TEST(WebSocketClient, TimeLimitsAndTheStopToken) {
  // A listener that accepts nothing and never answers the handshake.
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof any;
  ::bind(silent, reinterpret_cast<sockaddr*>(&any), sizeof any);
  ::listen(silent, 4);
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&any), &size);
  const std::string silent_url = "ws://127.0.0.1:" + std::to_string(ntohs(any.sin_port)) + "/";
  WsOptions quick;
  quick.connect_timeout = 200ms;
  auto late = WebSocketClient::connect(silent_url, quick);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, WsErrorKind::Timeout);

  std::stop_source stopped;
  stopped.request_stop();
  auto cancelled = WebSocketClient::connect(silent_url, WsOptions{}, stopped.get_token());
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, WsErrorKind::Stopped);
  ::close(silent);

  // A read that runs out of time leaves the connection usable; a stop ends a long wait early.
  FakeWebSocketServer server;
  server.play(WsScript().expect(1).text("later").await_close());
  auto client = open(server, "/");
  ASSERT_TRUE(client);
  auto nothing = client->receive(50ms);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().kind, WsErrorKind::Timeout);
  std::stop_source stop;
  std::thread stopper([&] { stop.request_stop(); });
  auto interrupted = client->receive(60s, stop.get_token());
  stopper.join();
  ASSERT_FALSE(interrupted);
  EXPECT_EQ(interrupted.error().kind, WsErrorKind::Stopped);
  ASSERT_TRUE(client->send_text("go", 5s));
  auto message = client->receive(10s);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->data, "later");
  ASSERT_TRUE(client->close());
}

TEST(WebSocketClient, OneThreadReadsWhileOthersSend) {
  FakeWebSocketServer server;
  server.play(WsScript().expect(200).text("done").await_close());
  auto client = open(server, "/");
  ASSERT_TRUE(client);
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) EXPECT_TRUE(client->send_text(std::to_string(t) + ":" + std::to_string(i), 5s));
    });
  auto done = client->receive(20s);
  for (auto& sender : senders) sender.join();
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(done->data, "done");
  auto record = server.wait_messages(0, 200);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->messages.size(), 200u);
  client->close();
}

}  // namespace
}  // namespace kestrune::net
