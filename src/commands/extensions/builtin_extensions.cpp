#include "commands/extensions/builtin_extensions.h"

#include "tools/tool_table.h"

namespace kestrune::commands::extensions {

namespace {

// The installed tools an extension brings, as the model is offered them.
agent::catalogue::ToolList offered_tools(agent::tools::OfferedList which) {
  agent::catalogue::ToolList tools;
  agent::tools::insert_offered(tools, which);
  return tools;
}

}  // namespace

std::vector<BuiltinExtension> builtin_extensions() {
  std::vector<BuiltinExtension> list;
  list.push_back({
      .id = "trading",
      .name = "Trading Dashboard",
      .description = "Alpaca Markets trading integration — manage portfolios, place orders, and get real-time quotes. "
                     "Supports paper and live trading with full agent tool access.",
      .version = "1.0.0",
      .icon = "TrendingUp",
      .accent = "#10b981",
      .enabled_by_default = false,
      .required_keys = {"alpaca", "alpaca_secret"},
      .route = "/extensions/trading",
      .agent_tools = offered_tools(agent::tools::OfferedList::trading),
      .whitelist_tools = {"trading_get_account", "trading_get_positions", "trading_get_quote", "trading_get_bars",
                          "trading_market_clock", "trading_search_assets", "trading_get_orders",
                          "trading_portfolio_summary"},
      .graylist_tools = {"trading_place_order", "trading_cancel_order", "trading_close_position"},
  });
  list.push_back({
      .id = "cloudflare_pages",
      .name = "Website Builder & Deploy",
      .description = "Build websites from templates and deploy to Cloudflare Pages. The agent can scaffold sites, "
                     "customize text/colors, preview, and deploy — all from a chat prompt.",
      .version = "1.0.0",
      .icon = "Globe",
      .accent = "#f48120",
      .enabled_by_default = false,
      .required_keys = {"cloudflare_token", "cloudflare_account"},
      .route = "/extensions/cloudflare-pages",
      .agent_tools = offered_tools(agent::tools::OfferedList::cloudflare_pages),
      .whitelist_tools = {"cf_list_templates", "cf_list_projects", "cf_check_deployment", "cf_preview_site"},
      .graylist_tools = {"cf_scaffold_site", "cf_customize_site", "cf_deploy_site", "cf_delete_project"},
  });
  return list;
}

}  // namespace kestrune::commands::extensions
