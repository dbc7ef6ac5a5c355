// The bridge side of bridge_bench: the real remote bridge (its keystore under the HOME it is
// given, the WebSocket server, the sessions) in a process without a window, as the app runs it.
// Starts the bridge on a free port and prints one line of JSON: the port and the pairing data
// ({"port", "pairingCode", "publicKey", ...}); runs until standard input ends.
//
//   HOME=$(mktemp -d) bridge_bench_server
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "commands/remote_bridge/bridge_command_table.h"
#include "commands/remote_bridge/remote_bridge.h"
#include "shell/headless_shell.h"

namespace {

using namespace kestrune;

bool bridge_only(shell::Call& call) {
  const auto& table = commands::remote_bridge::kCommands;
  auto found = std::ranges::find(table, call.command, &shell::CommandEntry::name);
  if (found == std::end(table)) return false;
  found->command->run(std::move(call));
  return true;
}

}  // namespace

int main() {
  // The app writes these lines to its log file; a bench has no use for them on the terminal.
  spdlog::set_level(spdlog::level::warn);
  auto bridge = commands::remote_bridge::RemoteBridge::create();
  if (!bridge) return std::fprintf(stderr, "bridge: %s\n", bridge.error().c_str()), 1;
  shell::AppBuilder builder;
  builder.handler(bridge_only);
  builder.on_setup([&](shell::AppHandle& app) -> std::expected<void, std::string> {
    app.manage(*bridge);
    return {};
  });
  auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!built) return std::fprintf(stderr, "%s\n", built.error().c_str()), 1;
  auto& shell = **built;
  auto started = shell.invoke("start_remote_bridge", {{"port", 0}, {"allowNetwork", true}});
  if (!started.ok) return std::fprintf(stderr, "start: %s\n", started.json.c_str()), 1;
  auto pairing = shell.invoke("get_pairing_data");
  if (!pairing.ok) return std::fprintf(stderr, "pairing: %s\n", pairing.json.c_str()), 1;
  auto line = nlohmann::json::parse(pairing.json);
  line["port"] = (*bridge)->bound_addr->get()->port;
  std::cout << line.dump() << std::endl;
  for (std::string ignored; std::getline(std::cin, ignored);) {
  }
  shell.invoke("stop_remote_bridge");
  return 0;
}
