// A slow device against a steady flood of strangers: whatever the strangers do, a device whose
// first frame comes a round trip across the world after its upgrade logs in and pairs, through
// the quick tunnel (every peer the tunnel's own loopback address, each client named by the
// tunnel's header) and straight from many addresses of the network. The log takes a few lines
// of the flood, and those say why each stranger's socket ended.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "commands/area_shell.h"
#include "commands/remote_bridge/bridge_command_table.h"
#include "commands/remote_bridge/raw_peer.h"
#include "commands/remote_bridge/remote_bridge.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::remote_bridge {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The device's first frame comes this long after its upgrade: a phone on the far side of the world.
constexpr auto kDeviceDelay = 300ms;
// How long a stranger keeps its place: many times the device's delay, so that a loaded machine's
// late frame still comes inside it (the product's one second is meant for a machine at rest).
constexpr auto kGrace = 10 * kDeviceDelay;
constexpr int kStrangersPerSecond = 200;
// A pool a flood fills in a sixth of a second, so that the old way (the oldest cut for each
// newcomer) cut the device long before its frame came.
constexpr std::size_t kPool = 32;
// The device gives up after this many upgrades that did not log it in (each costs its delay), or
// after this long (a refused try is made again at once; places come free as graces end).
constexpr int kUpgradedTries = 10;
constexpr auto kLoginPatience = 60s;

// The opening request, naming the client as the tunnel does when `client` is given (with `extra`
// header lines, as the tunnel adds its own); the answer's head.
std::string upgrade_as(int fd, const std::optional<std::string>& client, const std::string& extra = "") {
  std::string request =
      "GET / HTTP/1.1\r\nHost: quiet-lake.trycloudflare.com\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" + extra;
  if (client) request += "CF-Connecting-IP: " + *client + "\r\n";
  send_all(fd, request + "\r\n");
  std::string head;
  char c = 0;
  while (!head.ends_with("\r\n\r\n")) {
    const auto got = ::recv(fd, &c, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) break;
    head.push_back(c);
  }
  return head;
}

// Where peers come from: the TCP source address, and the client the tunnel's header names.
struct Origin {
  std::string source;
  std::optional<std::string> client;
};

// Strangers at a steady rate, each from the next origin in turn: an upgrade, then silence. Those
// the bridge cut or refused are closed on this side too.
class Strangers {
 public:
  Strangers(std::uint16_t port, std::vector<Origin> origins) {
    thread_ = std::thread([this, port, origins = std::move(origins)] { run(port, origins); });
  }
  ~Strangers() {
    stop_ = true;
    thread_.join();
  }
  std::size_t opened() const { return opened_; }

 private:
  void run(std::uint16_t port, const std::vector<Origin>& origins) {
    std::vector<Fd> held;
    auto next = Clock::now();
    for (std::size_t i = 0; !stop_; ++i) {
      // The flood's own pace is the scenario.
      std::this_thread::sleep_until(next);
      next += std::chrono::microseconds(1'000'000 / kStrangersPerSecond);
      const Origin& origin = origins[i % origins.size()];
      Fd s = tcp_connect_from(port, origin.source.c_str());
      if (s.fd >= 0) {
        std::string request =
            "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
        if (origin.client) request += "CF-Connecting-IP: " + *origin.client + "\r\n";
        send_all(s.fd, request + "\r\n");
        held.push_back(std::move(s));
        ++opened_;
      }
      std::erase_if(held, [](const Fd& f) {
        pollfd p{f.fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char buffer[512];
        const auto n = ::read(f.fd, buffer, sizeof buffer);
        return n <= 0;
      });
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> opened_{0};
  std::thread thread_;
};

// What the slow device's tries came to.
struct Login {
  bool done = false;
  int tries = 0;
  int upgraded = 0;
  std::vector<std::string> cut;  // what an upgraded try got before it was cut
};

// Tries until the bridge answers `first_frame` with `answer`: a refused try (no upgrade) is made
// again at once; an upgraded one sends its frame after the device's delay and must be answered.
Login slow_login(std::uint16_t port, const Origin& origin, const std::string& first_frame, const std::string& answer) {
  Login login;
  const auto given_up = Clock::now() + kLoginPatience;
  while (!login.done && Clock::now() < given_up && login.upgraded < kUpgradedTries) {
    ++login.tries;
    Fd s = tcp_connect_from(port, origin.source.c_str());
    if (s.fd < 0 || !upgrade_as(s.fd, origin.client).starts_with("HTTP/1.1 101")) continue;
    ++login.upgraded;
    // The round trip to the device and back is the scenario.
    std::this_thread::sleep_for(kDeviceDelay);
    send_all(s.fd, frame(first_frame));
    auto got = read_to_close(s.fd, 10s, answer);
    if (got && got->find(answer) != std::string::npos) {
      login.done = true;
    } else {
      login.cut.push_back(got.value_or("(still open)"));
    }
  }
  return login;
}

class BridgeChurn : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("HOME", home.str());
    // A cloudflared that prints its address and stays.
    bin.script("cloudflared", "[ \"$1\" = --version ] && exit 0\necho 'INF | https://quiet-lake.trycloudflare.com |' >&2\n"
                              "exec sleep 120");
    env.set("PATH", bin.str() + ":" + std::getenv("PATH"));
    sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(100'000);
    spdlog::drop(kTarget);
    auto logger = std::make_shared<spdlog::logger>(kTarget, sink);
    logger->set_level(spdlog::level::info);
    spdlog::register_logger(logger);
  }
  void TearDown() override {
    if (app) {
      app->invoke("bridge_stop_tunnel");
      app->invoke("stop_remote_bridge");
    }
    spdlog::drop(kTarget);
  }
  void start(net::WsServerLimits limits = {.max_connections = kPool, .first_frame_grace = kGrace}) {
    auto created = RemoteBridge::create();
    ASSERT_TRUE(created) << created.error();
    bridge = *created;
    bridge->connection_limits = limits;
    app = std::make_unique<testing::AreaShell>(
        testing::make_area_shell({kCommands}, [this](shell::AppHandle& a) { a.manage(bridge); }));
    auto started = app->invoke("start_remote_bridge", {{"port", 0}, {"allowNetwork", true}});
    ASSERT_TRUE(started.ok) << started.json;
    port = bridge->bound_addr->get()->port;
  }
  std::string pairing_frame(const std::string& device_id) {
    auto code = Json::parse(app->invoke("get_pairing_data").json)["pairingCode"];
    return Json{{"type", "pair.complete"}, {"payload", {{"pairingCode", code}, {"deviceId", device_id}}}}.dump();
  }
  // A token of a device paired while nobody else was about.
  std::string paired_token() {
    Fd s = tcp_connect(port);
    EXPECT_TRUE(upgrade_as(s.fd, std::nullopt).starts_with("HTTP/1.1 101"));
    send_all(s.fd, frame(pairing_frame("phone")));
    auto got = read_to_close(s.fd, 10s, "auth.success");
    EXPECT_TRUE(got);
    const auto at = got ? got->find("{\"type\":\"pair.success\"") : std::string::npos;
    if (at == std::string::npos) return "";
    const auto end = got->find("}}", at);
    return Json::parse(got->substr(at, end + 2 - at))["payload"]["token"];
  }
  std::size_t strangers_held() { return bridge->server_task->get()->listener->places().strangers; }
  // Lines about connections that did not log in.
  std::vector<std::string> stranger_lines() {
    std::vector<std::string> lines;
    for (const auto& line : sink->last_formatted()) {
      for (const char* about : {"new connection from", "before sending auth", "failed to send auth", "handshake failed",
                                "auth failed", "invalid or expired pairing code", "unexpected first message"}) {
        if (line.find(about) != std::string::npos) {
          lines.push_back(line);
          break;
        }
      }
    }
    return lines;
  }

  static constexpr char kTarget[] = "kestrune_lib::commands::remote_bridge";
  testing::TempFolder home, bin;
  testing::ScopedEnv env;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
  std::shared_ptr<RemoteBridge> bridge;
  std::unique_ptr<testing::AreaShell> app;
  std::uint16_t port = 0;
};

TEST_F(BridgeChurn, ASlowDeviceLogsInAndPairsWhileStrangersFlood) {
  std::vector<Origin> one_client, many_clients, many_addresses;
  for (int i = 0; i < 40; ++i) {
    one_client.push_back({"127.0.0.1", "203.0.113.9"});
    many_clients.push_back({"127.0.0.1", "203.0.113." + std::to_string(10 + i)});
    many_addresses.push_back({"127.0.0." + std::to_string(10 + i), std::nullopt});
  }
  struct Case {
    const char* name;
    bool tunnel;
    std::vector<Origin> strangers;
    Origin device;
    // How many places the flood holds once it has filled what it may.
    std::size_t flood_holds;
  } cases[] = {
      // One client of the tunnel fills its own address's share only.
      {"through the tunnel, one client floods", true, one_client, {"127.0.0.1", "198.51.100.7"}, 8},
      {"through the tunnel, many clients flood", true, many_clients, {"127.0.0.1", "198.51.100.7"}, kPool},
      {"from many addresses of the network", false, many_addresses, {"127.0.0.200", std::nullopt}, kPool},
  };
  const auto began = Clock::now();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    if (c.tunnel) {
      auto tunnel = app->invoke("bridge_start_tunnel");
      ASSERT_TRUE(tunnel.ok) << tunnel.json;
    }
    const std::string token = paired_token();
    ASSERT_FALSE(token.empty());
    {
      Strangers flood(port, c.strangers);
      // The flood holds what it may before the device comes.
      EXPECT_TRUE(bridge->server_task->get()->listener->wait_for_places(
          [&](const net::WsPlaces& p) { return p.strangers >= c.flood_holds; }, 5s))
          << strangers_held() << " strangers held";
      const auto login = slow_login(port, c.device, token, "auth.success");
      EXPECT_TRUE(login.done) << login.tries << " tries, " << login.upgraded << " upgraded, the first cut one got: "
                              << (login.cut.empty() ? "" : login.cut.front());
      // Once it had a place, no stranger took it.
      EXPECT_TRUE(login.cut.empty()) << login.cut.size() << " upgraded tries were cut";
      const auto pairing = slow_login(port, c.device, pairing_frame("phone-2"), "pair.success");
      EXPECT_TRUE(pairing.done) << pairing.tries << " tries, " << pairing.upgraded << " upgraded";
      EXPECT_TRUE(pairing.cut.empty()) << pairing.cut.size() << " upgraded tries were cut";
      EXPECT_GE(flood.opened(), 2 * kPool) << "the flood was too thin to test anything";
    }
    app->invoke("bridge_stop_tunnel");
    app->invoke("stop_remote_bridge");
    app.reset();
  }
  // Thousands of strangers left a few lines (a window's worth per ten seconds, and a count of
  // those held back), and none of them blames a socket cut for a newcomer on a late login.
  const auto windows = 2 + std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - began).count() / 10;
  const auto lines = stranger_lines();
  EXPECT_LE(lines.size(), static_cast<std::size_t>(20 * windows)) << lines.size() << " lines about strangers";
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("failed to send auth within 10s"), std::string::npos) << line;
    if (const auto at = line.find("ended before sending auth: "); at != std::string::npos) {
      const auto why = line.substr(at);
      EXPECT_TRUE(why.find("its place went to a newcomer (too many connections") != std::string::npos ||
                  why.find("End of file") != std::string::npos ||
                  why.find("Connection reset by peer") != std::string::npos ||
                  why.find("it sent a close frame") != std::string::npos)
          << line;
    }
  }
}

// The tunnel's header counts only on connections from the tunnel's own loopback address while
// the tunnel runs: anyone else who writes it is counted by its own address, and one client cannot
// pass for many.
TEST_F(BridgeChurn, TheTunnelsHeaderCountsOnlyFromTheTunnelWhileItRuns) {
  std::vector<std::string> distinct, same, garbage, one_network, networks;
  for (int i = 0; i < 9; ++i) {
    distinct.push_back("203.0.113." + std::to_string(10 + i));
    same.push_back("203.0.113.9");
    garbage.push_back("client-" + std::to_string(i));
    one_network.push_back("2001:db8:1:2::" + std::to_string(10 + i));
    networks.push_back("2001:db8:1:" + std::to_string(10 + i) + "::1");
  }
  struct Case {
    const char* name;
    bool tunnel;
    const char* source;
    const std::vector<std::string>& clients;
    bool ninth_admitted;
  } cases[] = {
      {"the tunnel's clients", true, "127.0.0.1", distinct, true},
      {"no tunnel running", false, "127.0.0.1", distinct, false},
      {"another loopback address", true, "127.0.0.5", distinct, false},
      {"one client", true, "127.0.0.1", same, false},
      {"no address in the header", true, "127.0.0.1", garbage, false},
      {"one IPv6 network", true, "127.0.0.1", one_network, false},
      {"IPv6 networks of their own", true, "127.0.0.1", networks, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Nobody gives way while the test runs: a ninth stranger of one address is refused.
    start({.max_per_address = 8, .first_frame_grace = 10min});
    if (c.tunnel) { ASSERT_TRUE(app->invoke("bridge_start_tunnel").ok); }
    if (c.ninth_admitted) {
      // The tunnel's own headers make a request longer than most; it still upgrades.
      std::string extra;
      for (int i = 0; extra.size() < 3000; ++i) extra += "Cf-Extra-" + std::to_string(i) + ": " + std::string(60, 'v') + "\r\n";
      Fd long_head = tcp_connect_from(port, c.source);
      EXPECT_TRUE(upgrade_as(long_head.fd, "192.0.2.1", extra).starts_with("HTTP/1.1 101"));
    }
    std::vector<Fd> held;
    for (int i = 0; i < 8; ++i) {
      held.push_back(tcp_connect_from(port, c.source));
      ASSERT_TRUE(upgrade_as(held.back().fd, c.clients[i]).starts_with("HTTP/1.1 101")) << i;
    }
    Fd ninth = tcp_connect_from(port, c.source);
    EXPECT_EQ(upgrade_as(ninth.fd, c.clients[8]).starts_with("HTTP/1.1 101"), c.ninth_admitted);
    held.clear();
    ninth = Fd();
    app->invoke("bridge_stop_tunnel");
    app->invoke("stop_remote_bridge");
    app.reset();
  }
}

}  // namespace
}  // namespace kestrune::commands::remote_bridge
