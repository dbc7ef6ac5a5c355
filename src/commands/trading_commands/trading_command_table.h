#pragma once
// The broker account, quotes, bars and orders, and the paper/live switch. The area's slice of
// the command table.

#include "shell/command.h"

namespace kestrune::commands::trading_commands {

extern const shell::Command trading_get_account_command, trading_get_positions_command,
    trading_get_open_orders_command, trading_submit_order_command, trading_cancel_order_command,
    trading_close_position_command, trading_get_quote_command, trading_get_bars_command,
    trading_search_assets_command, trading_market_clock_command, trading_set_mode_command,
    trading_verify_credentials_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"trading_cancel_order", shell::Kind::Async, &trading_cancel_order_command},
    {"trading_close_position", shell::Kind::Async, &trading_close_position_command},
    {"trading_get_account", shell::Kind::Async, &trading_get_account_command},
    {"trading_get_bars", shell::Kind::Async, &trading_get_bars_command},
    {"trading_get_open_orders", shell::Kind::Async, &trading_get_open_orders_command},
    {"trading_get_positions", shell::Kind::Async, &trading_get_positions_command},
    {"trading_get_quote", shell::Kind::Async, &trading_get_quote_command},
    {"trading_market_clock", shell::Kind::Async, &trading_market_clock_command},
    {"trading_search_assets", shell::Kind::Async, &trading_search_assets_command},
    {"trading_set_mode", shell::Kind::Async, &trading_set_mode_command},
    {"trading_submit_order", shell::Kind::Async, &trading_submit_order_command},
    {"trading_verify_credentials", shell::Kind::Async, &trading_verify_credentials_command},
};

}  // namespace kestrune::commands::trading_commands
