// The agent tools of the two built-in extensions, looked up by the extension's id.
#include "commands/agent/catalogue/schema_builders.h"
#include "commands/agent/catalogue/catalogue_lists.h"

namespace kestrune::commands::agent::catalogue {
using namespace detail;

ToolList trading_agent_tools() {
  ToolList list;
  list.reserve(11);
  list.push_back(function_tool(
      "trading_get_account",
      "Get Alpaca trading account info: cash balance, portfolio equity, buying power, and paper/live mode status.", {},
      Required{}));
  list.push_back(function_tool("trading_get_positions",
                               "Get all open positions with current P&L, market value, and entry prices.", {},
                               Required{}));
  list.push_back(function_tool("trading_get_quote", "Get the latest quote for a symbol. Auto-detects crypto vs stock.",
                               {{"symbol", param("string", "Ticker symbol (e.g. AAPL, BTC/USD)")}},
                               Required{"symbol"}));
  list.push_back(function_tool("trading_get_bars",
                               "Get historical OHLCV bars for a stock. Returns open/high/low/close/volume data.",
                               {{"end", param("string", "Optional end time in RFC3339 format")},
                                {"limit", param("integer", "Max bars to return (default 100)")},
                                {"start", param("string", "Start time in RFC3339 format")},
                                {"symbol", param("string", "Stock ticker (e.g. AAPL)")},
                                {"timeframe", param("string", "Bar timeframe: 1Min, 5Min, 15Min, 1Hour, 1Day")}},
                               Required{"symbol", "timeframe", "start"}));
  list.push_back(function_tool("trading_market_clock",
                               "Check if the US stock market is currently open and get next open/close times.", {},
                               Required{}));
  list.push_back(function_tool("trading_search_assets", "Search for tradable assets by name or symbol.",
                               {{"asset_class", param("string", "Optional filter: us_equity or crypto")},
                                {"query", param("string", "Search query (symbol or company name)")}},
                               Required{"query"}));
  list.push_back(function_tool("trading_get_orders", "Get all open/pending orders.", {}, Required{}));
  list.push_back(function_tool(
      "trading_portfolio_summary",
      "Get a combined snapshot of account info + all positions. Best for quick portfolio overview.", {}, Required{}));
  list.push_back(function_tool(
      "trading_place_order",
      "Place a buy or sell order. REQUIRES user approval. Specify symbol, side, quantity (or notional amount), and "
      "order type.",
      {{"limit_price", param("number", "Required for limit orders")},
       {"notional", param("number", "Dollar amount (omit if using qty)")},
       {"order_type", param("string", "market or limit (default: market)")},
       {"qty", param("number", "Number of shares/units (omit if using notional)")},
       {"side", param("string", "buy or sell")},
       {"symbol", param("string", "Ticker symbol")},
       {"time_in_force", param("string", "gtc, day, ioc, fok (default: day for stocks, gtc for crypto)")}},
      Required{"symbol", "side"}));
  list.push_back(function_tool("trading_cancel_order",
                               "Cancel a pending order by its order ID. REQUIRES user approval.",
                               {{"order_id", param("string", "The order ID to cancel")}}, Required{"order_id"}));
  list.push_back(function_tool("trading_close_position", "Close an open position for a symbol. REQUIRES user approval.",
                               {{"symbol", param("string", "The symbol to close position for")}}, Required{"symbol"}));
  return list;
}

ToolList cloudflare_pages_agent_tools() {
  ToolList list;
  list.reserve(8);
  list.push_back(function_tool(
      "cf_list_templates",
      "List available website templates with their customizable fields. Use this to show the user what templates "
      "are available before scaffolding.",
      {}, Required{}));
  list.push_back(function_tool(
      "cf_scaffold_site",
      "Create a website from a template with user customizations. Writes files to the sandbox. REQUIRES approval.",
      {{"customizations",
        param("object",
              "Key-value map of template field overrides (e.g. {\"site_title\": \"My Site\", \"primary_color\": "
              "\"#ff6600\"})")},
       {"project_name",
        param("string", "Name for the project (used as subdomain on CF Pages: project-name.pages.dev)")},
       {"template_id",
        param("string", "Template ID (e.g. portfolio-minimal, landing-saas, blog-simple, restaurant-menu)")}},
      Required{"template_id", "project_name"}));
  list.push_back(function_tool(
      "cf_customize_site",
      "Modify text, colors, or content in a scaffolded site by replacing placeholder values in the files. REQUIRES "
      "approval.",
      {{"changes",
        param("object", "Key-value map of changes to apply (searches and replaces values in all site files)")},
       {"project_dir", param("string", "Path to the scaffolded site directory")}},
      Required{"project_dir", "changes"}));
  list.push_back(function_tool(
      "cf_preview_site",
      "Get the local file path for a scaffolded site's index.html. Use with browser_navigate to preview before "
      "deploying.",
      {{"project_dir", param("string", "Path to the scaffolded site directory")}}, Required{"project_dir"}));
  list.push_back(function_tool(
      "cf_list_projects", "List the user's Cloudflare Pages projects with their URLs and domains.", {}, Required{}));
  list.push_back(function_tool(
      "cf_deploy_site",
      "Deploy a local site directory to Cloudflare Pages. Auto-creates the project if it doesn't exist. REQUIRES "
      "approval — this publishes to the public internet.",
      {{"branch", param("string", "Deploy branch (default: main = production)")},
       {"project_dir", param("string", "Path to the site directory to deploy")},
       {"project_name", param("string", "CF Pages project name (becomes project-name.pages.dev)")}},
      Required{"project_dir", "project_name"}));
  list.push_back(function_tool("cf_check_deployment", "Check the status of a Cloudflare Pages deployment.",
                               {{"deployment_id", param("string", "Deployment ID to check")},
                                {"project_name", param("string", "CF Pages project name")}},
                               Required{"project_name", "deployment_id"}));
  list.push_back(function_tool(
      "cf_delete_project",
      "Delete a Cloudflare Pages project and all its deployments. REQUIRES approval — this is destructive and "
      "irreversible.",
      {{"project_name", param("string", "CF Pages project name to delete")}}, Required{"project_name"}));
  return list;
}

ToolList builtin_extension_tools(std::string_view id) {
  if (id == "trading") return trading_agent_tools();
  if (id == "cloudflare_pages") return cloudflare_pages_agent_tools();
  return {};
}

}  // namespace kestrune::commands::agent::catalogue
