#pragma once
// Every catalogue set as compact JSON text, encoded once on first use and kept for the life of
// the process. The sets depend on nothing at run time, so a request's tool list is made of the
// entries of the sets it selects (offered_tools.h), not values built and encoded again.

#include <string>
#include <vector>

#include "commands/agent/catalogue/catalogue_lists.h"

namespace kestrune::commands::agent::catalogue {

enum class ToolSet {
  main_catalogue,      // build_agent_tools()
  task_board,          // task_board_tools()
  planning_profile,    // planning_profile_tools()
  browser_and_search,  // browser_and_search_tools()
  crypto,              // crypto_tools()
  trading,             // trading_agent_tools()
  cloudflare_pages,    // cloudflare_pages_agent_tools()
};

// One entry: its value, what a request's filters look at, and its bytes (the same as the value's
// dump()).
struct EncodedTool {
  ToolDefinition value;
  std::string type;  // "function", or the server tool's own type
  std::string name;  // empty for a server tool
  std::string text;
};

struct EncodedToolSet {
  std::vector<EncodedTool> entries;
  std::string joined;  // the entries' texts separated by commas, without the brackets
};

// Thread-safe; the reference stays valid until the process ends.
const EncodedToolSet& encoded_tool_set(ToolSet set);

}  // namespace kestrune::commands::agent::catalogue
