// One trading_get_bars call as a whole process (fetch, decode, encode through the headless
// shell's routing), for timing beside curl fetching the same body from the same server.
//
//   trading_bars_bench BASE   vs  curl -s -o /dev/null 'BASE/v2/stocks/AAPL/bars?...'
//   trading_bars_bench BASE EXPECTED_BARS ROUNDS   in one process, round by round in turn: the
//     command, and the same exchange on the same client with nlohmann parsing the body and
//     writing the same answer (long keys, numbers as doubles); medians and spread of each.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/trading/broker_endpoints.h"
#include "commands/trading_commands/trading_command_table.h"
#include "net/http_client.h"
#include "shell/headless_shell.h"
#include "state/app_state.h"

namespace {

using namespace kestrune;

bool trading_only(shell::Call& call) {
  const auto& table = commands::trading_commands::kCommands;
  auto found = std::ranges::find(table, call.command, &shell::CommandEntry::name);
  if (found == std::end(table)) return false;
  found->command->run(std::move(call));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return std::fprintf(stderr, "usage: trading_bars_bench BASE [EXPECTED_BARS]\n"), 2;
  const std::string base = argv[1];
  commands::trading::set_broker_endpoints({base, base, base});
  auto state = state::AppState::create();
  state->alpaca_api_key->set("bench-key");
  state->alpaca_api_secret->set("bench-secret");
  shell::AppBuilder builder;
  builder.handler(trading_only);
  builder.on_setup([state](shell::AppHandle& app) -> std::expected<void, std::string> {
    app.manage(state);
    return {};
  });
  auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!built) return std::fprintf(stderr, "%s\n", built.error().c_str()), 1;
  if (argc > 3) {
    // In process: start-up and loading left out of both.
    const std::string url = base + "/v2/stocks/AAPL/bars?feed=iex&timeframe=1Min&start=2024-01-01T00:00:00Z";
    const net::HttpClient client;
    const auto reference = [&] {
      net::Request request;
      request.url = url;
      request.headers = {{"APCA-API-KEY-ID", "bench-key"}, {"APCA-API-SECRET-KEY", "bench-secret"}};
      auto response = client.send(std::move(request));
      if (!response) return std::size_t{0};
      const auto body = nlohmann::json::parse(response->body);
      nlohmann::json out = nlohmann::json::array();
      static constexpr const char* kKeys[][2] = {{"t", "timestamp"}, {"o", "open"},  {"h", "high"},
                                                {"l", "low"},       {"c", "close"}, {"v", "volume"},
                                                {"n", "tradeCount"}, {"vw", "vwap"}};
      for (const auto& bar : body["bars"]["AAPL"]) {
        nlohmann::json row = nlohmann::json::object();
        for (const auto& [short_key, long_key] : kKeys) row[long_key] = bar.at(short_key);
        out.push_back(std::move(row));
      }
      return out.dump().size();
    };
    const auto ours = [&] {
      auto reply = (*built)->invoke("trading_get_bars",
                                    {{"symbol", "AAPL"}, {"timeframe", "1Min"}, {"start", "2024-01-01T00:00:00Z"}},
                                    std::chrono::minutes(1));
      return reply.ok ? reply.json.size() : 0;
    };
    const int rounds = std::atoi(argv[3]);
    std::vector<double> a, b;
    for (int i = 0; i < rounds + 1; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      const auto sa = ours();
      const auto t1 = std::chrono::steady_clock::now();
      const auto sb = reference();
      const auto t2 = std::chrono::steady_clock::now();
      if (sa == 0 || sb == 0) return std::fprintf(stderr, "a round failed\n"), 1;
      if (i == 0) continue;  // warm-up
      a.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      b.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::vector<double> ratio;
    for (std::size_t i = 0; i < a.size(); ++i) ratio.push_back(a[i] / b[i]);
    const auto show = [](const char* name, std::vector<double> v) {
      std::ranges::sort(v);
      std::printf("%-28s min %8.3f  median %8.3f  max %8.3f\n", name, v.front(), v[v.size() / 2], v.back());
    };
    show("trading_get_bars ms", a);
    show("reference (nlohmann) ms", b);
    show("ratio", ratio);
    return 0;
  }
  auto reply = (*built)->invoke("trading_get_bars",
                                {{"symbol", "AAPL"}, {"timeframe", "1Min"}, {"start", "2024-01-01T00:00:00Z"}},
                                std::chrono::minutes(1));
  if (!reply.ok) return std::fprintf(stderr, "%s\n", reply.json.c_str()), 1;
  if (argc > 2) {
    // The answer is checked each round: as many bars as the body holds (counted, not parsed, with
    // a searcher that skips ahead: `find` stops at every quote, which cost ~2 ms of the run).
    static constexpr std::string_view kKey = "\"timestamp\":";
    const std::boyer_moore_horspool_searcher searcher(kKey.begin(), kKey.end());
    std::size_t bars = 0;
    for (auto at = reply.json.cbegin(); (at = std::search(at, reply.json.cend(), searcher)) != reply.json.cend();
         at += kKey.size())
      ++bars;
    if (bars != std::stoul(argv[2])) return std::fprintf(stderr, "got %zu bars\n", bars), 1;
  }
  return 0;
}
