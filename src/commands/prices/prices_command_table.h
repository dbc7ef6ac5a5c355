#pragma once
// Crypto prices: the refresh, one ticker's history, and the cache's answers. The area's slice of
// the command table.

#include "shell/command.h"

namespace kestrune::commands::prices {

extern const shell::Command refresh_all_prices_command, get_price_history_command, get_cached_price_command,
    get_cached_price_info_command, get_price_feed_status_command, initialize_price_cache_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"get_cached_price", shell::Kind::Sync, &get_cached_price_command},
    {"get_cached_price_info", shell::Kind::Sync, &get_cached_price_info_command},
    {"get_price_feed_status", shell::Kind::Sync, &get_price_feed_status_command},
    {"get_price_history", shell::Kind::Async, &get_price_history_command},
    {"initialize_price_cache", shell::Kind::Sync, &initialize_price_cache_command},
    {"refresh_all_prices", shell::Kind::Async, &refresh_all_prices_command},
};

}  // namespace kestrune::commands::prices
