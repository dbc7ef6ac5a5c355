#pragma once
// An agent run's system prompt and tool list, built together in one pass so that every section
// that teaches a tool family is appended where that family joins the list.

#include <functional>
#include <string>

#include "commands/agent/catalogue/offered_tools.h"
#include "tools/tool_definition.h"
#include "commands/agent/session/agent_records.h"
#include "commands/local_mcp/offered_tools.h"

namespace kestrune::knowledge {
class KnowledgeStoreHandle;
}

namespace kestrune::commands::agent::session {

// What the prompt reads beyond the request: the application's settings and accounts.
struct PromptSurroundings {
  std::string project_path;
  knowledge::KnowledgeStoreHandle* store = nullptr;  // null: no knowledge store section
  bool trading_account = false;                      // Alpaca key and secret both held
  bool paper_trading = true;
  bool website_account = false;  // Cloudflare token and account both held
  bool sandbox_exists = false;   // the toolkit is then shown at "/toolkit"
};

struct PromptAndTools {
  std::string prompt;
  catalogue::OfferedTools tools;
  local_mcp::OfferedLocalTools local_tools;  // the local MCP entries of `tools`, routed by name
};

// The user's enabled extensions' tools; the extensions area installs the provider.
using ExtensionToolsProvider = std::function<catalogue::ToolList()>;
void set_extension_tools_provider(ExtensionToolsProvider provider);

// Every "{}" of `text` filled in order with `values`.
std::string fill(std::string_view text, std::initializer_list<std::string_view> values);
// The shared bullet lines of the items ("  - {}" each), joined with line feeds.
std::string bulleted(const std::vector<std::string>& items);

// The plan-mode section when the user ticked plan mode, else nothing: every road's system prompt
// carries it, since every road refuses what plan mode refuses.
std::string_view plan_mode_section(const AgentRequest& request);

// Sections 1 to 18 and the tool list up to the remote MCP entries; the local MCP servers add
// theirs afterwards (local_servers.h).
PromptAndTools build_prompt_and_tools(const AgentRequest& request, const PromptSurroundings& surroundings);

// The remote MCP entry of one server: "type" "mcp", "server_url", the optional keys.
catalogue::ToolDefinition remote_mcp_entry(const profiles::McpServerConfig& server);
catalogue::ToolDefinition generate_extension_tool();

}  // namespace kestrune::commands::agent::session
