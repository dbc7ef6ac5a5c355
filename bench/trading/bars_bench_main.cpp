// One trading_get_bars call as a whole process (fetch, decode, encode through the headless
// shell's routing), for timing beside curl fetching the same body from the same server.
//
//   trading_bars_bench BASE   vs  curl -s -o /dev/null 'BASE/v2/stocks/AAPL/bars?...'

#include <algorithm>
#include <cstdio>
#include <string>

#include "commands/trading/broker_endpoints.h"
#include "commands/trading_commands/trading_command_table.h"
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
  auto reply = (*built)->invoke("trading_get_bars",
                                {{"symbol", "AAPL"}, {"timeframe", "1Min"}, {"start", "2024-01-01T00:00:00Z"}},
                                std::chrono::minutes(1));
  if (!reply.ok) return std::fprintf(stderr, "%s\n", reply.json.c_str()), 1;
  if (argc > 2) {
    // The answer is checked each round: as many bars as the body holds (counted, not parsed, so
    // the check costs next to nothing).
    std::size_t bars = 0;
    for (auto at = reply.json.find("\"timestamp\":"); at != std::string::npos; at = reply.json.find("\"timestamp\":", at + 1))
      ++bars;
    if (bars != std::stoul(argv[2])) return std::fprintf(stderr, "got %zu bars\n", bars), 1;
  }
  return 0;
}
