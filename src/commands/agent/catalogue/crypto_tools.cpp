// Cryptocurrency prices from CoinGecko: the installed table's price tools.
#include "commands/agent/catalogue/catalogue_lists.h"
#include "tools/tool_table.h"

namespace kestrune::commands::agent::catalogue {

ToolList crypto_tools() {
  ToolList list;
  list.reserve(2);
  tools::insert_offered(list, tools::OfferedList::crypto);
  return list;
}

}  // namespace kestrune::commands::agent::catalogue
