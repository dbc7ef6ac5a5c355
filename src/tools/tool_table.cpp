#include "tools/tool_table.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "tools/executor.h"
#include "tools/router.h"

namespace kestrune::commands::agent::tools {
namespace {

std::shared_mutex table_mutex;
std::span<const ToolEntry> table;

}  // namespace

void install_tool_table(std::span<const ToolEntry> entries) {
  {
    std::unique_lock lock(table_mutex);
    if (table.data() == entries.data() && table.size() == entries.size()) return;
    table = entries;
  }
  (void)tool_executor().add_tools(entries);
  (void)tool_router().add_tools(entries);
}

std::span<const ToolEntry> installed_tools() {
  std::shared_lock lock(table_mutex);
  return table;
}

const ToolEntry* installed_tool(std::string_view name) {
  for (const auto& entry : installed_tools())
    if (entry.name == name) return &entry;
  return nullptr;
}

void insert_offered(catalogue::ToolList& list, OfferedList which) {
  std::vector<const ToolEntry*> offered;
  for (const auto& entry : installed_tools())
    if (entry.offered.list == which && entry.arguments) offered.push_back(&entry);
  std::ranges::sort(offered, {}, [](const ToolEntry* entry) { return entry->offered.place; });
  for (const auto* entry : offered) {
    const auto at = std::min<std::size_t>(entry->offered.place, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), entry->arguments());
  }
}

}  // namespace kestrune::commands::agent::tools
