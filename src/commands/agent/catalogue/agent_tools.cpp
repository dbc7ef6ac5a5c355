// The main catalogue in its fixed order: the two server tools, then the installed tools at their
// places.
#include "commands/agent/catalogue/catalogue_lists.h"
#include "tools/schema_builders.h"
#include "tools/tool_table.h"

namespace kestrune::commands::agent::catalogue {

ToolList build_agent_tools() {
  ToolList list;
  list.reserve(59);
  list.push_back(detail::server_tool("code_execution"));
  list.push_back(detail::server_tool("web_search"));
  tools::insert_offered(list, tools::OfferedList::agent);
  return list;
}

}  // namespace kestrune::commands::agent::catalogue
