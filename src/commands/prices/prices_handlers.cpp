// The price commands' handlers: each binds its arguments to its body.
#include "commands/prices/price_cache.h"
#include "commands/prices/price_client.h"
#include "commands/prices/prices_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::prices {
namespace {

// Both fields are marked required: the defaults of the agents' history tool, BTC and 30 days, do
// not apply to this command.
struct HistoryArgs {
  std::string symbol;
  std::string days;
};
inline auto describe(records::For<HistoryArgs> r) {
  return r.record("PriceHistoryArgs", r.required("symbol", &HistoryArgs::symbol), r.required("days", &HistoryArgs::days));
}

struct PriceSymbolArgs {
  std::string symbol;
};
inline auto describe(records::For<PriceSymbolArgs> r) {
  return r.record("PriceSymbolArgs", r.required("symbol", &PriceSymbolArgs::symbol));
}

}  // namespace

// May block for up to 3 seconds at the rate gate and then on the network, which is why the command
// table lists it, like the history command, as Async.
const shell::Command refresh_all_prices_command = shell::bind<[]() { return fetch_simple_prices(); }>;
const shell::Command get_price_history_command =
    shell::bind<[](const HistoryArgs& args) { return fetch_price_history(args.symbol, args.days); }>;
// A ticker without a cached price answers 0 here, while the info command below answers an empty
// optional. Neither contacts the price service.
const shell::Command get_cached_price_command =
    shell::bind<[](const PriceSymbolArgs& args) { return get_cached_price(args.symbol); }>;
const shell::Command get_cached_price_info_command =
    shell::bind<[](const PriceSymbolArgs& args) { return get_cached_price_info(args.symbol); }>;
const shell::Command get_price_feed_status_command = shell::bind<[]() { return get_price_feed_status(); }>;
// Changes the shared state, unlike the cache queries above: loaded entries replace all prices
// held.
const shell::Command initialize_price_cache_command = shell::bind<[]() { return initialize_price_cache(); }>;

}  // namespace kestrune::commands::prices
