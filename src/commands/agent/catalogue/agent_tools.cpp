// The main catalogue in its fixed order: the groups written here and the installed tools at their
// places.
#include "commands/agent/catalogue/catalogue_groups.h"
#include "tools/schema_builders.h"
#include "commands/agent/catalogue/catalogue_lists.h"
#include "tools/tool_table.h"

namespace kestrune::commands::agent::catalogue {

ToolList build_agent_tools() {
  ToolList list;
  list.reserve(59);
  list.push_back(detail::server_tool("code_execution"));
  list.push_back(detail::server_tool("web_search"));
  detail::append_batch_tools(list);
  detail::append_command_tools(list);
  tools::insert_offered(list, tools::OfferedList::agent);
  return list;
}

}  // namespace kestrune::commands::agent::catalogue
