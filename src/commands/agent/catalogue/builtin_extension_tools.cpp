// The agent tools of the two built-in extensions: the installed table's tools offered in each
// extension's list.
#include "commands/agent/catalogue/catalogue_lists.h"
#include "tools/tool_table.h"

namespace kestrune::commands::agent::catalogue {

ToolList trading_agent_tools() {
  ToolList list;
  list.reserve(11);
  tools::insert_offered(list, tools::OfferedList::trading);
  return list;
}

ToolList cloudflare_pages_agent_tools() {
  ToolList list;
  list.reserve(8);
  tools::insert_offered(list, tools::OfferedList::cloudflare_pages);
  return list;
}

}  // namespace kestrune::commands::agent::catalogue
