// The shared task board: the installed table's board tools (create, update, list, get, annotate).
#include "commands/agent/catalogue/catalogue_lists.h"
#include "tools/tool_table.h"

namespace kestrune::commands::agent::catalogue {

ToolList task_board_tools() {
  ToolList list;
  list.reserve(5);
  tools::insert_offered(list, tools::OfferedList::task_board);
  return list;
}

}  // namespace kestrune::commands::agent::catalogue
