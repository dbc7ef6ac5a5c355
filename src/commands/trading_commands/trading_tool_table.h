#pragma once
// The trading agent tools: the user's broker account read, and the three that act on it (place,
// cancel, close), which ask first. The area's slice of the tool table.

#include "commands/trading_commands/trading_agent_tools.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::trading_commands {

agent::catalogue::ToolDefinition trading_get_account_definition(), trading_get_positions_definition(),
    trading_get_quote_definition(), trading_get_bars_definition(), trading_market_clock_definition(),
    trading_search_assets_definition(), trading_get_orders_definition(), trading_portfolio_summary_definition(),
    trading_place_order_definition(), trading_cancel_order_definition(), trading_close_position_definition();
agent::tools::ToolApprovalText trading_place_order_question(const agent::tools::ApprovalArgs&arguments),
    trading_cancel_order_question(const agent::tools::ApprovalArgs&arguments),
    trading_close_position_question(const agent::tools::ApprovalArgs&arguments);

namespace tool_slice {
using enum agent::tools::ToolPermission;
using agent::tools::OfferedList;
inline constexpr auto kTradingBody = agent::tools::bind<&trading_tool_call>;
}  // namespace tool_slice

inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {"trading_get_account", "trading", "Get Account", tool_slice::allowed, nullptr, &trading_get_account_definition,
     {tool_slice::OfferedList::trading, 0}, 46, tool_slice::kTradingBody},
    {"trading_get_positions", "trading", "Get Positions", tool_slice::allowed, nullptr,
     &trading_get_positions_definition, {tool_slice::OfferedList::trading, 1}, 47, tool_slice::kTradingBody},
    {"trading_get_quote", "trading", "Get Quote", tool_slice::allowed, nullptr, &trading_get_quote_definition,
     {tool_slice::OfferedList::trading, 2}, 48, tool_slice::kTradingBody},
    {"trading_get_bars", "trading", "Get Bars", tool_slice::allowed, nullptr, &trading_get_bars_definition,
     {tool_slice::OfferedList::trading, 3}, 49, tool_slice::kTradingBody},
    {"trading_market_clock", "trading", "Market Clock", tool_slice::allowed, nullptr, &trading_market_clock_definition,
     {tool_slice::OfferedList::trading, 4}, 50, tool_slice::kTradingBody},
    {"trading_search_assets", "trading", "Search Assets", tool_slice::allowed, nullptr,
     &trading_search_assets_definition, {tool_slice::OfferedList::trading, 5}, 51, tool_slice::kTradingBody},
    {"trading_get_orders", "trading", "Get Orders", tool_slice::allowed, nullptr, &trading_get_orders_definition,
     {tool_slice::OfferedList::trading, 6}, 52, tool_slice::kTradingBody},
    {"trading_portfolio_summary", "trading", "Portfolio Summary", tool_slice::allowed, nullptr,
     &trading_portfolio_summary_definition, {tool_slice::OfferedList::trading, 7}, 53, tool_slice::kTradingBody},
    {"trading_place_order", "trading", "Place Order", tool_slice::needs_approval, &trading_place_order_question,
     &trading_place_order_definition, {tool_slice::OfferedList::trading, 8}, 54, tool_slice::kTradingBody},
    {"trading_cancel_order", "trading", "Cancel Order", tool_slice::needs_approval, &trading_cancel_order_question,
     &trading_cancel_order_definition, {tool_slice::OfferedList::trading, 9}, 55, tool_slice::kTradingBody},
    {"trading_close_position", "trading", "Close Position", tool_slice::needs_approval,
     &trading_close_position_question, &trading_close_position_definition, {tool_slice::OfferedList::trading, 10}, 56,
     tool_slice::kTradingBody},
};

}  // namespace kestrune::commands::trading_commands
