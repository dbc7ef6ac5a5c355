// What the bridge allows a stranger on the network: how many connections, how long the upgrade
// may take, how large a message may be before login, and what it does when the process runs out
// of files (a child process at a low file limit, driven from here over loopback).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "commands/area_shell.h"
#include "commands/remote_bridge/bridge_command_table.h"
#include "commands/remote_bridge/bridge_commands.h"
#include "commands/remote_bridge/bridge_server.h"
#include "commands/remote_bridge/raw_peer.h"
#include "net/websocket_client.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::remote_bridge {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr char kChildVariable[] = "KESTRUNE_BRIDGE_FILE_LIMIT_CHILD";
// How long a test waits for a limit of a few seconds to run out: many times over, so that a
// loaded machine's late timer is no failure (the wait ends as soon as the limit does).
constexpr auto kLimitPatience = 30s;

class BridgeLimits : public ::testing::Test {
 protected:
  void start(net::WsServerLimits limits, std::chrono::milliseconds first_frame = 10s) {
    env.set("HOME", home.str());
    auto created = RemoteBridge::create();
    ASSERT_TRUE(created) << created.error();
    bridge = *created;
    bridge->first_frame_limit = first_frame;
    bridge->connection_limits = limits;
    app = std::make_unique<testing::AreaShell>(
        testing::make_area_shell({kCommands}, [this](shell::AppHandle& a) { a.manage(bridge); }));
    auto started = app->invoke("start_remote_bridge", {{"port", 0}, {"allowNetwork", true}});
    ASSERT_TRUE(started.ok) << started.json;
    port = bridge->bound_addr->get()->port;
  }
  void TearDown() override {
    if (app) app->invoke("stop_remote_bridge");
  }
  std::expected<std::unique_ptr<net::WebSocketClient>, net::WsError> connect() {
    return net::WebSocketClient::connect("ws://127.0.0.1:" + std::to_string(port), 5s);
  }
  // A paired device's token, its pairing connection closed again.
  std::string paired_token() {
    auto code = Json::parse(app->invoke("get_pairing_data").json)["pairingCode"];
    auto client = connect();
    EXPECT_TRUE(client);
    (*client)->send_text(Json{{"type", "pair.complete"}, {"payload", {{"pairingCode", code}, {"deviceId", "d"}}}}.dump(), 5s);
    auto success = Json::parse((*client)->receive(5s)->data);
    EXPECT_EQ(Json::parse((*client)->receive(5s)->data)["type"], "auth.success");
    app->shell->clear_events();
    client->reset();
    EXPECT_TRUE(app->shell->wait_for_event("bridge-client-disconnected", 5s));
    return success["payload"]["token"];
  }
  std::unique_ptr<net::WebSocketClient> authenticated(const std::string& token) {
    auto client = connect();
    if (!client) return nullptr;
    (*client)->send_text(token, 5s);
    auto answer = (*client)->receive(5s);
    if (!answer || Json::parse(answer->data)["type"] != "auth.success") return nullptr;
    return std::move(*client);
  }

  std::string ask_status(net::WebSocketClient& client) {
    if (!client.send_text(R"({"type":"status"})", 5s)) return "{}";
    auto answer = client.receive(5s);
    return answer ? answer->data : "{}";
  }
  net::WsPlaces places() { return bridge->server_task->get()->listener->places(); }
  // Waits until the places held are `wanted`; whether they came to be.
  bool places_come_to(net::WsPlaces wanted, std::chrono::milliseconds patience = 10s) {
    const bool came = bridge->server_task->get()->listener->wait_for_places(
        [&](const net::WsPlaces& p) { return p == wanted; }, patience);
    if (!came) std::cerr << "places held: " << places().strangers << " strangers, " << places().known << " known\n";
    return came;
  }

  testing::TempFolder home;
  testing::ScopedEnv env;
  std::shared_ptr<RemoteBridge> bridge;
  std::unique_ptr<testing::AreaShell> app;
  std::uint16_t port = 0;
};

// Strangers are a pool of their own: a full pool makes room for a newcomer by cutting its oldest
// member past its grace (refusing the newcomer while every one is inside it), and paired devices
// never count against it, so idle sockets cannot lock one out.
TEST_F(BridgeLimits, AFullPoolOfStrangersMakesRoomAndDevicesNeverCount) {
  struct Case {
    const char* name;
    net::WsServerLimits limits;
    std::vector<const char*> sources;  // one idle stranger from each, in order
    bool newcomer_admitted;
  } cases[] = {
      // The idle strangers are never cut for taking too long to upgrade while a case runs.
      {"one address", {.upgrade_limit = 10min, .first_frame_grace = 0ms}, std::vector<const char*>(8, "127.0.0.1"),
       true},
      {"all strangers", {.max_connections = 6, .max_per_address = 8, .upgrade_limit = 10min, .first_frame_grace = 0ms},
       {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.2", "127.0.0.3", "127.0.0.4"}, true},
      // Inside their grace nobody gives way: the newcomer is refused at once.
      {"one address, inside the grace", {.upgrade_limit = 10min, .first_frame_grace = 10min},
       std::vector<const char*>(8, "127.0.0.1"), false},
      {"all strangers, inside the grace",
       {.max_connections = 6, .max_per_address = 8, .upgrade_limit = 10min, .first_frame_grace = 10min},
       {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.2", "127.0.0.3", "127.0.0.4"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.reset();
    start(c.limits);
    const std::string token = paired_token();
    ASSERT_TRUE(places_come_to({0, 0}));
    // Devices that logged in hold places of their own, beyond the strangers' caps.
    std::vector<std::unique_ptr<net::WebSocketClient>> devices;
    for (std::size_t i = 0; i <= std::min(c.limits.max_connections, c.limits.max_per_address); ++i) {
      devices.push_back(authenticated(token));
      ASSERT_TRUE(devices.back()) << i;
    }
    const std::size_t known = devices.size();
    std::vector<Fd> idle;
    for (const char* source : c.sources) {
      idle.push_back(tcp_connect_from(port, source));
      ASSERT_GE(idle.back().fd, 0) << source;
    }
    ASSERT_TRUE(places_come_to({c.sources.size(), known}));
    auto device = authenticated(token);
    if (c.newcomer_admitted) {
      // A newcomer gets in at once: the first idle stranger gave up its place.
      ASSERT_TRUE(device);
      auto cut = read_to_close(idle.front().fd, 5s);
      ASSERT_TRUE(cut) << "the oldest stranger is still open";
      EXPECT_EQ(*cut, "");
      EXPECT_TRUE(places_come_to({c.sources.size() - 1, known + 1}));
    } else {
      EXPECT_FALSE(device);
      // Every stranger keeps its place.
      EXPECT_EQ(places(), (net::WsPlaces{c.sources.size(), known}));
      for (auto& held : idle) {
        pollfd open{held.fd, POLLIN, 0};
        EXPECT_EQ(::poll(&open, 1, 0), 0) << "a stranger was cut";
      }
    }
    // The devices were never touched.
    for (auto& held : devices) EXPECT_EQ(Json::parse(ask_status(*held))["type"], "status.response");
    devices.clear();
    device.reset();
    idle.clear();
    EXPECT_TRUE(places_come_to({0, 0}));
    app->invoke("stop_remote_bridge");
  }
}

// However a peer ends its connection (or the bridge ends it), the place comes back.
TEST_F(BridgeLimits, EveryWayAConnectionEndsGivesItsPlaceBack) {
  // Limits a loaded machine's upgrades and first frames keep; the cases that wait one out give
  // it many times its length (kLimitPatience).
  start({.upgrade_limit = 2s, .close_limit = 2s}, 2s);
  const std::string token = paired_token();
  const std::string pong_77(77, 'p');
  struct Case {
    const char* name;
    bool upgraded;
    std::string sent;
    enum End { peer_closes, peer_resets, bridge_ends } end;
  } cases[] = {
      {"closed before the upgrade", false, "", Case::peer_closes},
      {"reset before the upgrade", false, "", Case::peer_resets},
      {"half an upgrade, then a reset", false, "GET / HTTP/1.1\r\nHost: x\r\n", Case::peer_resets},
      {"upgrade time-out", false, "", Case::bridge_ends},
      {"a close frame", true, raw_frame(0x88, ""), Case::bridge_ends},
      {"closed after the upgrade", true, "", Case::peer_closes},
      {"reset after the upgrade", true, "", Case::peer_resets},
      {"a protocol error (reserved bits)", true, raw_frame(0xf1, "x"), Case::bridge_ends},
      {"an unmasked frame", true, unmasked_frame("hello"), Case::bridge_ends},
      {"first-frame time-out", true, "", Case::bridge_ends},
      {"refused token, then more frames and a reset", true, frame("not a token") + frame("again"), Case::peer_resets},
      {"a held ping, then a reset", true, raw_frame(0x89, "x"), Case::peer_resets},
      {"empty text, text, 77-byte pong, unmasked text, close", true,
       frame("") + frame("hello") + raw_frame(0x8a, pong_77) + unmasked_frame("hello") + raw_frame(0x88, ""),
       Case::peer_closes},
      {"the same, ending in a reset", true,
       frame("") + frame("hello") + raw_frame(0x8a, pong_77) + unmasked_frame("hello"), Case::peer_resets},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fd s = tcp_connect(port);
    ASSERT_GE(s.fd, 0);
    if (c.upgraded) { ASSERT_TRUE(upgrade(s.fd).starts_with("HTTP/1.1 101")); }
    ASSERT_TRUE(places_come_to({1, 0}));
    send_all(s.fd, c.sent);
    if (c.end == Case::bridge_ends) { EXPECT_TRUE(read_to_close(s.fd, kLimitPatience)) << "still open"; }
    if (c.end == Case::peer_resets) reset(s);
    s = Fd();
    EXPECT_TRUE(places_come_to({0, 0}, kLimitPatience)) << places().strangers << " strangers held";
  }
  // The same sequence, each step once the bridge has answered the one before.
  for (const bool resets : {false, true}) {
    SCOPED_TRACE(resets ? "step by step, ending in a reset" : "step by step");
    Fd s = tcp_connect(port);
    ASSERT_TRUE(upgrade(s.fd).starts_with("HTTP/1.1 101"));
    send_all(s.fd, frame(""));
    ASSERT_TRUE(read_to_close(s.fd, 5s, "auth failed"));
    for (const std::string& step : {frame("hello"), raw_frame(0x8a, pong_77), unmasked_frame("hello")}) {
      send_all(s.fd, step);
    }
    if (resets) reset(s);
    else send_all(s.fd, raw_frame(0x88, ""));
    s = Fd();
    EXPECT_TRUE(places_come_to({0, 0})) << places().strangers << " strangers held";
  }
  // The sequence from many peers at once, as a flood would send it.
  {
    SCOPED_TRACE("64 peers from 8 addresses at once");
    const std::string sequence = frame("") + frame("hello") + raw_frame(0x8a, pong_77) + unmasked_frame("hello");
    std::vector<std::thread> peers;
    for (int i = 0; i < 64; ++i) {
      peers.emplace_back([&, i] {
        const std::string source = "127.0.0." + std::to_string(2 + i % 8);
        Fd s = tcp_connect_from(port, source.c_str());
        if (s.fd < 0 || !upgrade(s.fd).starts_with("HTTP/1.1 101")) return;
        send_all(s.fd, sequence + raw_frame(0x88, ""));
      });
    }
    for (auto& peer : peers) peer.join();
    EXPECT_TRUE(places_come_to({0, 0}));
  }
  // A device that logged in, however it leaves.
  for (const bool resets : {false, true}) {
    SCOPED_TRACE(resets ? "a device resets" : "a device closes");
    auto device = authenticated(token);
    ASSERT_TRUE(device);
    ASSERT_TRUE(places_come_to({0, 1}));
    if (resets) {
      // Its socket's own end, without the closing handshake.
      Fd s = tcp_connect(port);
      ASSERT_TRUE(upgrade(s.fd).starts_with("HTTP/1.1 101"));
      send_all(s.fd, frame(token));
      ASSERT_TRUE(read_to_close(s.fd, 5s, "auth.success"));
      ASSERT_TRUE(places_come_to({0, 2}));
      reset(s);
      ASSERT_TRUE(places_come_to({0, 1}));
    }
    device.reset();
    EXPECT_TRUE(places_come_to({0, 0}));
  }
}

TEST_F(BridgeLimits, AnUpgradeThatTakesTooLongIsCut) {
  // Long enough for a whole upgrade on a loaded machine; the cut ones wait many times it.
  start({.upgrade_limit = 2s});
  struct Case {
    const char* name;
    std::string sent;
  } cases[] = {
      {"nothing", ""},
      {"half a request", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fd s = tcp_connect(port);
    ASSERT_GE(s.fd, 0);
    send_all(s.fd, c.sent);
    auto got = read_to_close(s.fd, kLimitPatience);
    ASSERT_TRUE(got) << "still open";
    EXPECT_EQ(*got, "");
  }
  // A whole upgrade in time still passes.
  EXPECT_TRUE(connect());
}

TEST_F(BridgeLimits, BeforeLoginAMessageIsSmall) {
  start({}, 10s);
  struct Case {
    const char* name;
    std::string sent;  // after the upgrade
  } cases[] = {
      // Only the header of a 15 MiB frame: refused without waiting for (or keeping) its payload.
      {"15 MiB frame", frame_header(15u << 20) + "eyJ"},
      {"a token one byte over the limit", frame(std::string(8 * 1024 + 1, 'a'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fd s = tcp_connect(port);
    ASSERT_TRUE(upgrade(s.fd).starts_with("HTTP/1.1 101"));
    send_all(s.fd, c.sent);
    auto got = read_to_close(s.fd);
    ASSERT_TRUE(got) << "still open";
    // "Message too big", before any answer of the session.
    EXPECT_EQ(close_code(*got), 1009) << *got;
  }
  // Within the limit the first frame is read (and refused as a token).
  Fd s = tcp_connect(port);
  ASSERT_TRUE(upgrade(s.fd).starts_with("HTTP/1.1 101"));
  send_all(s.fd, frame(std::string(8 * 1024, 'a')));
  auto got = read_to_close(s.fd, 10s, "auth failed");
  ASSERT_TRUE(got);
  EXPECT_NE(got->find("auth failed: invalid token format"), std::string::npos);
}

TEST_F(BridgeLimits, AfterLoginLargeMessagesAreRead) {
  start({});
  auto device = authenticated(paired_token());
  ASSERT_TRUE(device);
  const std::string big = Json{{"type", "status"}, {"payload", std::string(1 << 20, 'x')}}.dump();
  ASSERT_TRUE(device->send_text(big, 10s));
  auto answer = device->receive(10s);
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(Json::parse(answer->data)["type"], "status.response");
}

// The child: the bridge at a file limit a little above what it holds, with caps above that limit,
// so that accepts fail for want of files; prints its port, serves until its input ends.
TEST(BridgeFileLimitChild, Serves) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by BridgeFileLimit";
  spdlog::set_default_logger(spdlog::stderr_logger_mt("child"));
  auto created = RemoteBridge::create();
  ASSERT_TRUE(created) << created.error();
  auto bridge = *created;
  // Long enough for a device's whole upgrade on a loaded machine, short enough that the idle
  // peers ahead of it are cut in a few rounds.
  bridge->connection_limits = {.max_connections = 10'000, .max_per_address = 10'000, .upgrade_limit = 1s,
                               .accept_backoff = 50ms};
  auto app = testing::make_area_shell({kCommands}, [&](shell::AppHandle& a) { a.manage(bridge); });
  auto started = app.invoke("start_remote_bridge", {{"port", 0}, {"allowNetwork", true}});
  ASSERT_TRUE(started.ok) << started.json;
  const std::uint16_t port = bridge->bound_addr->get()->port;
  // One device and one idle peer first: the sanitizers check an object's type once (their check
  // needs a file of its own, which there is none of later).
  {
    auto device = net::WebSocketClient::connect("ws://127.0.0.1:" + std::to_string(port), 5s);
    ASSERT_TRUE(device);
    ASSERT_TRUE((*device)->send_text("x", 5s));
    ASSERT_TRUE((*device)->receive(5s));
    Fd idle = tcp_connect(port);
    ASSERT_TRUE(read_to_close(idle.fd));
  }
  const int lowest_free = ::dup(0);
  ::close(lowest_free);
  const rlimit limit{static_cast<rlim_t>(lowest_free + 24), static_cast<rlim_t>(lowest_free + 24)};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::cout << port << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  app.invoke("stop_remote_bridge");
}

TEST(BridgeFileLimit, IdleSocketsAtTheFileLimitNeitherKillNorStopTheBridge) {
  testing::TempFolder home;
  int in[2], out[2], err[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  const std::string home_text = "HOME=" + home.str();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::setenv(kChildVariable, "1", 1);
    ::putenv(const_cast<char*>(home_text.c_str()));
    ::execl("/proc/self/exe", "remote_bridge_test", "--gtest_filter=BridgeFileLimitChild.Serves", nullptr);
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  Fd to_child(in[1]);
  std::unique_ptr<FILE, decltype(&::fclose)> from_child(::fdopen(out[0], "r"), &::fclose);
  // Its log is read all along, so that a full pipe never holds the child up.
  std::optional<std::string> log;
  std::thread log_reader([fd = err[0], &log] {
    log = read_to_close(fd, 120s);
    ::close(fd);
  });
  // However the test ends, the child and the reader end with it.
  struct Cleanup {
    std::function<void()> run;
    ~Cleanup() { run(); }
  } cleanup{[&] {
    to_child = Fd();
    int ignored = 0;
    if (::waitpid(pid, &ignored, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &ignored, 0);
    }
    if (log_reader.joinable()) log_reader.join();
  }};
  const auto began = std::chrono::steady_clock::now();

  // The child's port: the last number alone on a line of its output (gtest writes before it).
  std::uint16_t port = 0;
  std::string seen;
  char line[512];
  while (port == 0 && std::fgets(line, sizeof line, from_child.get())) {
    seen += line;
    char* end = nullptr;
    const long value = std::strtol(line, &end, 10);
    if (end != line && (*end == '\n' || *end == 0) && value > 0 && value < 65536) port = static_cast<std::uint16_t>(value);
  }
  if (port == 0) {
    to_child = Fd();
    log_reader.join();
    FAIL() << "the child did not start: " << seen << log.value_or("");
  }

  // Far more idle connections than the child has files.
  std::vector<Fd> idle;
  for (int i = 0; i < 100; ++i) idle.push_back(tcp_connect(port));
  // It keeps accepting: the idle ones are cut at the upgrade limit and a real device gets in,
  // after the rounds of idle peers accepted before it.
  auto device = net::WebSocketClient::connect("ws://127.0.0.1:" + std::to_string(port), 60s);
  if (!device) {
    to_child = Fd();
    log_reader.join();
    FAIL() << device.error().message << "\n" << log.value_or("");
  }
  ASSERT_TRUE((*device)->send_text("not a token", 5s));
  auto answer = (*device)->receive(10s);
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(Json::parse(answer->data)["payload"]["message"], "auth failed: invalid token format");
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the child ended";

  to_child = Fd();
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  log_reader.join();
  ASSERT_TRUE(log);
  std::size_t reports = 0;
  for (std::size_t at = 0; (at = log->find("Bridge accept error: Too many open files", at)) != std::string::npos; ++at)
    ++reports;
  // Out of files it did fail to accept, and said so at most once a second.
  EXPECT_GE(reports, 1u) << *log;
  EXPECT_LE(reports, static_cast<std::size_t>(seconds) + 1) << *log;
}

}  // namespace
}  // namespace kestrune::commands::remote_bridge
