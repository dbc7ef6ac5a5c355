// Headless browser in the sandbox, Brave and Google web search and notes: the installed table's
// tools offered together.
#include "commands/agent/catalogue/catalogue_lists.h"
#include "tools/tool_table.h"

namespace kestrune::commands::agent::catalogue {

ToolList browser_and_search_tools() {
  ToolList list;
  list.reserve(13);
  tools::insert_offered(list, tools::OfferedList::browser_and_search);
  return list;
}

}  // namespace kestrune::commands::agent::catalogue
