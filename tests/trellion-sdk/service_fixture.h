#pragma once
// A service client aimed at a loopback fake, with its "[sdk] " lines and retry waits recorded
// instead of written and slept.

#include <chrono>
#include <string>
#include <vector>

#include "fakes/fake_server.h"
#include "trellion/sdk/client.h"
#include "trellion/sdk/net_transport.h"

namespace trellion::sdk::testing {

struct ServiceFixture {
  kestrune::fakes::FakeServer server;
  std::vector<std::string> lines;
  std::vector<std::chrono::milliseconds> waits;
  TrellionClient client = make_client("test-key");

  TrellionClient make_client(std::string key, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    ClientConfig config;
    config.api_key = std::move(key);
    config.base_url = server.base_url();
    config.timeout = timeout;
    ClientHooks hooks;
    hooks.write_line = [this](std::string_view line) { lines.emplace_back(line); };
    hooks.wait = [this](std::chrono::milliseconds wait) { waits.push_back(wait); };
    return make_trellion_client(std::move(config), std::move(hooks)).value();
  }
};

}  // namespace trellion::sdk::testing
