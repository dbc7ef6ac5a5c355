// The trading commands' handlers: each binds its arguments and the state to its body.
#include "commands/trading_commands/trading_command_table.h"
#include "commands/trading_commands/trading_commands.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::trading_commands {
namespace {

namespace tr = trading;

struct OrderIdArgs {
  std::string order_id;
};
inline auto describe(records::For<OrderIdArgs> r) {
  return r.record("OrderIdArgs", r.required("orderId", &OrderIdArgs::order_id));
}

struct SymbolArgs {
  std::string symbol;
};
inline auto describe(records::For<SymbolArgs> r) {
  return r.record("SymbolArgs", r.required("symbol", &SymbolArgs::symbol));
}

struct BarsArgs {
  std::string symbol, timeframe, start;
  std::optional<std::string> end;
  std::optional<std::int32_t> limit;
};
inline auto describe(records::For<BarsArgs> r) {
  return r.record("BarsArgs", r.required("symbol", &BarsArgs::symbol), r.required("timeframe", &BarsArgs::timeframe),
                  r.required("start", &BarsArgs::start), r.defaulted("end", &BarsArgs::end),
                  r.defaulted("limit", &BarsArgs::limit));
}

struct AssetSearchArgs {
  std::string query;
  std::optional<std::string> asset_class;
};
inline auto describe(records::For<AssetSearchArgs> r) {
  return r.record("AssetSearchArgs", r.required("query", &AssetSearchArgs::query),
                  r.defaulted("assetClass", &AssetSearchArgs::asset_class));
}

struct ModeArgs {
  bool paper = true;
};
inline auto describe(records::For<ModeArgs> r) { return r.record("TradingModeArgs", r.required("paper", &ModeArgs::paper)); }

// Runs `call` on a client built from the state, or answers why none could be built.
template <class F>
auto with_client(const state::AppState& state, F&& call) -> decltype(call(std::declval<const tr::AlpacaClient&>())) {
  auto client = tr::client_from_state(state);
  if (!client) return std::unexpected(client.error());
  return call(*client);
}

}  // namespace

const shell::Command trading_get_account_command = shell::bind<[](state::AppState& state) {
  return with_client(state, [](const auto& client) { return tr::get_account(client); });
}>;
const shell::Command trading_get_positions_command = shell::bind<[](state::AppState& state) {
  return with_client(state, [](const auto& client) { return tr::get_positions(client); });
}>;
const shell::Command trading_get_open_orders_command = shell::bind<[](state::AppState& state) {
  return with_client(state, [](const auto& client) { return tr::get_open_orders(client); });
}>;
const shell::Command trading_submit_order_command =
    shell::bind<[](const OrderEntry& entry, state::AppState& state) { return submit_order(state, entry); }>;
const shell::Command trading_cancel_order_command =
    shell::bind<[](const OrderIdArgs& args, state::AppState& state) {
      return with_client(state, [&](const auto& client) { return tr::cancel_order(client, args.order_id); });
    }>;
const shell::Command trading_close_position_command = shell::bind<[](const SymbolArgs& args, state::AppState& state) {
  return with_client(state, [&](const auto& client) { return tr::close_position(client, args.symbol); });
}>;
const shell::Command trading_get_quote_command = shell::bind<[](const SymbolArgs& args, state::AppState& state) {
  return with_client(state, [&](const auto& client) { return tr::get_quote(client, args.symbol); });
}>;
const shell::Command trading_get_bars_command = shell::bind<[](const BarsArgs& args, state::AppState& state) {
  return with_client(state, [&](const auto& client) {
    return tr::get_bars_answer(client, args.symbol, args.timeframe, args.start, args.end, args.limit);
  });
}>;
const shell::Command trading_search_assets_command =
    shell::bind<[](const AssetSearchArgs& args, state::AppState& state) -> tr::Result<std::vector<tr::AssetOut>> {
      auto assets =
          with_client(state, [&](const auto& client) { return tr::search_assets(client, args.query, args.asset_class); });
      if (!assets) return std::unexpected(assets.error());
      std::vector<tr::AssetOut> out;
      out.reserve(assets->size());
      for (auto& asset : *assets) out.push_back(tr::to_asset_out(std::move(asset)));
      return out;
    }>;
const shell::Command trading_market_clock_command = shell::bind<[](state::AppState& state) {
  return with_client(state, [](const auto& client) { return tr::get_clock(client); });
}>;
const shell::Command trading_set_mode_command =
    shell::bind<[](const ModeArgs& args, state::AppState& state) { return set_mode(state, args.paper); }>;
const shell::Command trading_verify_credentials_command =
    shell::bind<[](state::AppState& state) { return verify_credentials(state); }>;

}  // namespace kestrune::commands::trading_commands
