// The main catalogue in its fixed order; it depends on nothing outside this function.
#include "commands/agent/catalogue/catalogue_groups.h"
#include "commands/agent/catalogue/schema_builders.h"
#include "commands/agent/catalogue/catalogue_lists.h"

namespace kestrune::commands::agent::catalogue {

ToolList build_agent_tools() {
  ToolList list;
  list.reserve(59);
  list.push_back(detail::server_tool("code_execution"));
  list.push_back(detail::server_tool("web_search"));
  detail::append_file_tools(list);
  detail::append_media_tools(list);
  detail::append_memory_tools(list);
  detail::append_collection_tools(list);
  detail::append_rag_tools(list);
  detail::append_batch_tools(list);
  detail::append_profile_tools(list);
  detail::append_edit_tools(list);
  detail::append_build_tools(list);
  detail::append_command_tools(list);
  detail::append_graph_tools(list);
  return list;
}

}  // namespace kestrune::commands::agent::catalogue
