// The WebSocket transport against the engine host's loopback listener, plain and with TLS, and
// live-query messages over both transports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "db/support/engine_listener.h"
#include "db/surreal/client.h"
#include "db/surreal/masked_address.h"
#include "db/surreal/websocket_transport.h"

namespace kestrune::db::surreal {
namespace {

using testing::EngineListener;
using testing::TempFolder;

// Checks the WebSocket side of the client, from reading an address to live messages. The address
// tests need no server: they cover the split into host, port and target, and the masking of user
// info. The transport tests start an EngineListener and connect to the address it gives, so the
// listener has to be up before the client. The live-query check takes an address, which lets the
// same steps run over the engine host and over WebSocket.
TEST(WebSocketAddress, RpcEndpointAndDefaults) {
  struct Case {
    const char* address;
    bool tls;
    const char* host;
    const char* port;
    const char* target;
  };
  // Without a port, ws takes 80 and wss 443. The target ends in /rpc exactly once: "/rpc" stays,
  // while "/base/?q=1" loses its query and closing slash and becomes "/base/rpc". An IPv6 host
  // loses its brackets.
  const Case cases[] = {
      {"ws://127.0.0.1:8000", false, "127.0.0.1", "8000", "/rpc"},
      {"ws://db.local/", false, "db.local", "80", "/rpc"},
      {"wss://x.cloud/rpc", true, "x.cloud", "443", "/rpc"},
      {"wss://x.cloud/base/?q=1", true, "x.cloud", "443", "/base/rpc"},
      {"ws://[::1]:9000", false, "::1", "9000", "/rpc"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_websocket_address(c.address);
    ASSERT_TRUE(parsed) << c.address;
    EXPECT_EQ(parsed->tls, c.tls) << c.address;
    EXPECT_EQ(parsed->host, c.host) << c.address;
    EXPECT_EQ(parsed->port, c.port) << c.address;
    EXPECT_EQ(parsed->target, c.target) << c.address;
  }
  // Refused in turn: another scheme, no host, a port that is no number, and a bracket left open.
  for (const char* bad : {"http://x", "ws://", "ws://h:port", "ws://[::1"}) EXPECT_FALSE(parse_websocket_address(bad)) << bad;
}

TEST(WebSocketAddress, UserInfoIsMaskedWhereverTheAddressIsShown) {
  // The mask reaches to the last "@". In "u:p/ss@w?rd@h:1", stopping at the first one would leave
  // "w?rd" readable. A rocksdb path may hold an "@" of its own and is shown unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"ws://user:secret@db.local:8000/rpc", "ws://***@db.local:8000/rpc"},
      {"wss://token@x.cloud", "wss://***@x.cloud"},
      {"ws://u:p/ss@w?rd@h:1", "ws://***@h:1"},  // a password typed with "/", "?" and "@"
      {"ws://127.0.0.1:8000", "ws://127.0.0.1:8000"},
      {"rocksdb:/home/me@work/db", "rocksdb:/home/me@work/db"},
      {"mem://", "mem://"},
  };
  for (const auto& [address, shown] : cases) EXPECT_EQ(masked_address(address), shown) << address;
  // Errors about an address the reader refuses carry it masked.
  for (const char* bad : {"ws://u:hunter2@h:port", "ws://u:hunter2@", "ws://u:hunter2@[::1"}) {
    auto parsed = parse_websocket_address(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error().find("hunter2"), std::string::npos) << parsed.error();
  }
  // The client refuses this scheme with a message of its own, which must not show the password
  // either.
  auto unsupported = Client::connect("http://u:hunter2@h");
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error().message.find("hunter2"), std::string::npos) << unsupported.error().message;
}

TEST(WebSocketTransport, QueriesConcurrentlyAndKeepsSessionsApart) {
  EngineListener listener;
  ASSERT_NE(listener.port(), 0);
  auto first = Client::connect(listener.address(), std::chrono::seconds(10));
  auto second = Client::connect(listener.address(), std::chrono::seconds(10));
  ASSERT_TRUE(first && second);
  ASSERT_TRUE((*first)->use("a", "one"));
  ASSERT_TRUE((*second)->use("a", "two"));
  std::vector<std::future<std::expected<QueryResponse, Error>>> answers;
  for (int i = 0; i < 32; ++i) {
    // Odd numbers go to the first client and even ones to the second. The reference is to the
    // pointer held in first or second, not to a loop variable, so the threads can use it after the
    // iteration ends.
    auto& client = i % 2 ? *first : *second;
    answers.push_back(std::async(std::launch::async, [&client, i] {
      return client->query("RETURN [session::db(), $n]", {{"n", Value(i)}});
    }));
  }
  for (int i = 0; i < 32; ++i) {
    auto answer = answers[static_cast<std::size_t>(i)].get();
    ASSERT_TRUE(answer) << answer.error().message;
    // The name proves the session and the number proves the request: i = 5 must give ["one", 5],
    // and i = 6 ["two", 6].
    EXPECT_EQ(answer->front().result, Value(Array{Value(i % 2 ? "one" : "two"), Value(i)}));
  }
  auto refused = (*first)->query("SELEC 1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Error::Kind::Server);
}

TEST(WebSocketTransport, LostServerFailsLaterCalls) {
  // Held by pointer so that the server can be ended in the middle of the test.
  auto listener = std::make_unique<EngineListener>();
  auto client = Client::connect(listener->address(), std::chrono::seconds(10));
  ASSERT_TRUE(client);
  listener.reset();  // returns once the server process has ended, its connections closed
  auto answer = (*client)->call("ping", {}, CallOptions{std::chrono::seconds(2)});
  ASSERT_FALSE(answer);
  // How the loss shows is left open; only an answer from the engine is ruled out, since no engine
  // is there to give one.
  EXPECT_NE(answer.error().kind, Error::Kind::Server);
}

TEST(WebSocketTransport, TlsChecksTheServersCertificate) {
  TempFolder folder;
  const auto cert = folder.path() / "cert.pem";
  const auto key = folder.path() / "key.pem";
  const std::string make_cert = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
                                "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
                                key.string() + " -out " + cert.string() + " 2>/dev/null";
  // The certificate is self-signed and names localhost, the host in the address below, so the name
  // matches and only trust is in question.
  ASSERT_EQ(std::system(make_cert.c_str()), 0);
  EngineListener listener({"--tls-cert", cert.string(), "--tls-key", key.string()});
  ASSERT_NE(listener.port(), 0);
  const std::string address = "wss://localhost:" + std::to_string(listener.port());

  auto untrusted = Client::connect(address, std::chrono::seconds(10));
  // Nothing vouches for a self-signed certificate yet, so the handshake has to fail.
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().message.find("certificate verify failed"), std::string::npos) << untrusted.error().message;

  ::setenv("SSL_CERT_FILE", cert.c_str(), 1);
  // SSL_CERT_FILE now names the certificate itself as a trusted root, so the same address is
  // accepted. The variable is removed right after, before it can affect later connections.
  auto trusted = Client::connect(address, std::chrono::seconds(10));
  ::unsetenv("SSL_CERT_FILE");
  ASSERT_TRUE(trusted) << trusted.error().message;
  auto version = (*trusted)->version();
  ASSERT_TRUE(version) << version.error().message;
  EXPECT_TRUE(version->starts_with("surrealdb-"));
}

// Live-query messages arrive at the client whose session asked for them.
void expect_live_message(const std::string& address) {
  auto watcher = Client::connect(address, std::chrono::seconds(60));
  ASSERT_TRUE(watcher) << watcher.error().message;
  ASSERT_TRUE((*watcher)->use("live", "live"));
  std::promise<Value> received;
  auto message = received.get_future();
  // A promise can be set only once and throws the second time, so messages after the first are
  // dropped.
  std::once_flag once;
  (*watcher)->on_notification([&](const Value& value) { std::call_once(once, [&] { received.set_value(value); }); });
  auto started = (*watcher)->query("DEFINE TABLE note; LIVE SELECT * FROM note;");
  ASSERT_TRUE(started) << started.error().message;
  // Entry 0 is the DEFINE and entry 1 the LIVE SELECT. It must have succeeded before the record is
  // created, or there would be no message to wait for.
  ASSERT_TRUE((*started)[1].ok) << (*started)[1].error;
  ASSERT_TRUE((*watcher)->query("CREATE note:1 SET text = 'hi';"));
  // The wait is bounded because get() alone would block forever if no message came.
  ASSERT_EQ(message.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const Value value = message.get();
  ASSERT_TRUE(value.member("action"));
  EXPECT_EQ(*value.member("action"), Value("CREATE"));
  EXPECT_EQ(*value.member("record"), Value(RecordId{"note", Value(1)}));
  (*watcher)->on_notification(nullptr);
}

TEST(LiveQueries, OverTheEngineHostAndOverWebSocket) {
  expect_live_message("mem://");
  EngineListener listener;
  expect_live_message(listener.address());
}

}  // namespace
}  // namespace kestrune::db::surreal
