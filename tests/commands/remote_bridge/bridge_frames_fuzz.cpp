// The bridge's frame reader against whatever a peer sends once the opening handshake is done, on
// the live bridge over loopback. The input's first byte chooses the peer: bit 0 a device that
// logs in first (else a stranger), bit 1 an end by reset (else the end of its stream), bit 2 a
// pause for the bridge's answer after as many bytes as the second byte says. The rest is what it
// sends. However the connection ends, its place comes back within the close limit.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "commands/area_shell.h"
#include "commands/remote_bridge/bridge_command_table.h"
#include "commands/remote_bridge/bridge_commands.h"
#include "commands/remote_bridge/bridge_server.h"
#include "commands/remote_bridge/raw_peer.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::remote_bridge {
namespace {

using Json = nlohmann::json;

// Fails the run: libFuzzer keeps the input that did it.
[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "bridge frames fuzz: %s\n", what);
  std::abort();
}

// One bridge for the whole run, with a paired device's token; a short close limit keeps each input fast.
struct LiveBridge {
  testing::TempFolder home;
  testing::ScopedEnv env;
  std::shared_ptr<RemoteBridge> bridge;
  std::unique_ptr<testing::AreaShell> app;
  std::uint16_t port = 0;
  std::string token;

  LiveBridge() {
    spdlog::set_level(spdlog::level::off);
    env.set("HOME", home.str());
    auto created = RemoteBridge::create();
    if (!created) broken("no bridge");
    bridge = *created;
    // Long enough for a device's token on a loaded machine: every input ends its connection
    // itself, so no input waits this limit out.
    bridge->first_frame_limit = std::chrono::seconds(2);
    // Every input upgrades before its own bytes, so this limit only bounds a server that never
    // answers; on a loaded machine a short one could cut a handshake that is merely late.
    bridge->connection_limits.upgrade_limit = std::chrono::seconds(8);
    bridge->connection_limits.close_limit = std::chrono::milliseconds(300);
    app = std::make_unique<testing::AreaShell>(
        testing::make_area_shell({kCommands}, [this](shell::AppHandle& a) { a.manage(bridge); }));
    if (!app->invoke("start_remote_bridge", {{"port", 0}, {"allowNetwork", true}}).ok) broken("not started");
    port = bridge->bound_addr->get()->port;
    const std::string code = Json::parse(app->invoke("get_pairing_data").json)["pairingCode"];
    Fd s = tcp_connect(port);
    if (!upgrade(s.fd).starts_with("HTTP/1.1 101")) broken("no upgrade");
    send_all(s.fd, frame(Json{{"type", "pair.complete"}, {"payload", {{"pairingCode", code}, {"deviceId", "d"}}}}.dump()));
    auto answer = read_to_close(s.fd, std::chrono::seconds(5), "auth.success");
    const auto at = answer ? answer->find("\"token\":\"") : std::string::npos;
    if (at == std::string::npos) broken("not paired");
    token = answer->substr(at + 9, answer->find('"', at + 9) - at - 9);
  }

  bool places_back() const {
    return bridge->server_task->get()->listener->wait_for_places(
        [](const net::WsPlaces& p) { return p == net::WsPlaces{}; }, std::chrono::seconds(5));
  }
};

LiveBridge& live() {
  // Never destroyed: libFuzzer ends the process with exit(). Before the process's own objects go,
  // the bridge stops (its I/O thread would otherwise still run while they are freed) and its
  // folder is removed.
  static auto* bridge = new LiveBridge();
  static const bool stops_at_exit = [] {
    std::atexit([] {
      (void)bridge->app->invoke("stop_remote_bridge", Json::object());
      std::error_code ignored;
      std::filesystem::remove_all(bridge->home.path(), ignored);
    });
    return true;
  }();
  (void)stops_at_exit;
  return *bridge;
}

}  // namespace
}  // namespace kestrune::commands::remote_bridge

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrune::commands::remote_bridge;
  if (size == 0) return 0;
  auto& bridge = live();
  const std::uint8_t peer = data[0];
  std::string_view sent(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view first_part;
  if ((peer & 4) && !sent.empty()) {
    const std::size_t cut = std::min<std::size_t>(static_cast<std::uint8_t>(sent[0]), sent.size() - 1);
    first_part = sent.substr(1, cut);
    sent = sent.substr(1 + cut);
  }
  {
    Fd s = tcp_connect(bridge.port);
    if (s.fd < 0) broken("no connection");
    const auto asked = std::chrono::steady_clock::now();
    if (const auto head = upgrade(s.fd); !head.starts_with("HTTP/1.1 101")) {
      const int why = errno;
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
      const auto held = bridge.bridge->server_task->get()->listener->places();
      std::fprintf(stderr, "answer: [%s] after %lld ms (fd %d, errno %d), %zu strangers, %zu known\n", head.c_str(),
                   static_cast<long long>(waited.count()), s.fd, why, held.strangers, held.known);
      broken("no upgrade");
    }
    if (peer & 1) {
      send_all(s.fd, frame(bridge.token));
      if (!read_to_close(s.fd, std::chrono::seconds(5), "auth.success")) broken("the device was not let in");
    }
    if (!first_part.empty()) {
      send_all(s.fd, first_part);
      // Whatever the bridge answers first (a refusal, and the close that follows it).
      pollfd ready{s.fd, POLLIN, 0};
      if (::poll(&ready, 1, 300) > 0) {
        char answer[4096];
        (void)::recv(s.fd, answer, sizeof answer, 0);
      }
    }
    send_all(s.fd, sent);
    if (peer & 2) {
      reset(s);
    } else {
      ::shutdown(s.fd, SHUT_WR);
      // What the bridge answers, until it ends the connection (or a logged-in one waits on).
      (void)read_to_close(s.fd, std::chrono::milliseconds(peer & 1 ? 100 : 2000));
    }
  }
  if (!bridge.places_back()) broken("a connection kept its place");
  return 0;
}
