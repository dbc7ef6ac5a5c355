#include "tools/tool_table.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "tools/executor.h"
#include "tools/router.h"

namespace kestrune::commands::agent::tools {
namespace {

constexpr std::size_t kLists = static_cast<std::size_t>(OfferedList::planning) + 1;

// The table and, for each offered list, its entries by place: sorted once, read on every call.
struct Installed {
  std::shared_mutex mutex;
  std::span<const ToolEntry> table;
  std::array<std::vector<const ToolEntry*>, kLists> offered;
};
Installed& installed() {
  static Installed state;
  return state;
}

}  // namespace

void install_tool_table(std::span<const ToolEntry> entries) {
  auto& state = installed();
  {
    std::unique_lock lock(state.mutex);
    if (state.table.data() == entries.data() && state.table.size() == entries.size()) return;
    state.table = entries;
    for (auto& list : state.offered) list.clear();
    for (const auto& entry : entries)
      if (entry.offered.list != OfferedList::none && entry.arguments)
        state.offered[static_cast<std::size_t>(entry.offered.list)].push_back(&entry);
    for (auto& list : state.offered)
      std::ranges::sort(list, {}, [](const ToolEntry* entry) { return entry->offered.place; });
  }
  (void)tool_executor().add_tools(entries);
  (void)tool_router().add_tools(entries);
}

std::span<const ToolEntry> installed_tools() {
  auto& state = installed();
  std::shared_lock lock(state.mutex);
  return state.table;
}

const ToolEntry* installed_tool(std::string_view name) {
  for (const auto& entry : installed_tools())
    if (entry.name == name) return &entry;
  return nullptr;
}

const ToolEntry* called_tool(std::string_view name) {
  if (const ToolEntry* entry = installed_tool(name)) return entry;
  for (const auto& entry : installed_tools())
    if (entry.family && name.starts_with(entry.name)) return &entry;
  return nullptr;
}

void insert_offered(catalogue::ToolList& list, OfferedList which) {
  if (which == OfferedList::none) return;
  auto& state = installed();
  std::shared_lock lock(state.mutex);
  const auto& offered = state.offered[static_cast<std::size_t>(which)];
  if (offered.empty()) return;
  catalogue::ToolList merged;
  merged.reserve(list.size() + offered.size());
  auto next = list.begin();
  for (const ToolEntry* entry : offered) {
    while (merged.size() < entry->offered.place && next != list.end()) merged.push_back(std::move(*next++));
    merged.push_back(entry->arguments());
  }
  while (next != list.end()) merged.push_back(std::move(*next++));
  list = std::move(merged);
}

}  // namespace kestrune::commands::agent::tools
