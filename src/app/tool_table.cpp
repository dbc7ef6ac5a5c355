#include "app/tool_table.h"

#include <algorithm>
#include <array>

#include "commands/agent/executor_tools/agent_tool_table.h"
#include "commands/agent/executor_tools/service_tool_table.h"
#include "commands/agent/session/loop_tool_table.h"
#include "commands/agent/tools/code_tools.h"
#include "commands/batch/batch_tool_table.h"
#include "commands/batch/image_batch_tool_table.h"
#include "commands/browser/browser_tool_table.h"
#include "commands/cloud/cloud_tool_table.h"
#include "commands/cloudflare_pages/pages_tool_table.h"
#include "commands/code_graph/code_graph_tool_table.h"
#include "commands/collections/collections_tool_table.h"
#include "commands/computer_use/computer_use_tool_table.h"
#include "commands/extensions/extensions_tool_table.h"
#include "commands/joplin/joplin_tool_table.h"
#include "commands/media/media_tool_table.h"
#include "commands/memory/memory_tool_table.h"
#include "commands/profiles/profiles_tool_table.h"
#include "commands/trading_commands/trading_tool_table.h"
#include "commands/vertex_rag/vertex_rag_tool_table.h"
#include "commands/video_editor/video_editor_tool_table.h"
#include "commands/prices/prices_tool_table.h"
#include "commands/tasks/tasks_tool_table.h"
#include "commands/web_search/web_search_tool_table.h"
#include "tools/tool_table.h"

namespace kestrune::app {
namespace {

using commands::agent::tools::OfferedList;
using commands::agent::tools::ToolEntry;

template <std::size_t... N>
consteval auto merged(const ToolEntry (&...slices)[N]) {
  std::array<ToolEntry, (0 + ... + N)> entries{};
  std::size_t next = 0;
  ((std::copy(std::begin(slices), std::end(slices), entries.begin() + next), next += N), ...);
  return entries;
}

// One slice per area; an area adds its tools to its own slice.
constexpr auto kTools = merged(
    commands::code_graph::kAgentTools, commands::trading_commands::kAgentTools, commands::collections::kAgentTools,
    commands::memory::kAgentTools, commands::batch::kAgentTools, commands::profiles::kAgentTools,
    commands::vertex_rag::kAgentTools, commands::cloudflare_pages::kAgentTools, commands::media::kAgentTools,
    commands::media::kGalleryAgentTools, commands::video_editor::kAgentTools, commands::joplin::kAgentTools,
                               commands::prices::kAgentTools, commands::agent::executor_tools::kFileTools,
    commands::agent::executor_tools::kEditTools, commands::agent::tools::kCodeTools,
    commands::agent::executor_tools::kBuildTools, commands::agent::session::kLoopTools,
    commands::browser::kAgentTools, commands::computer_use::kAgentTools, commands::web_search::kAgentTools,
    commands::tasks::kAgentTools, commands::cloud::kAgentTools, commands::batch::kImageBatchAgentTools,
    commands::agent::executor_tools::kServiceAgentTools, commands::extensions::kAgentTools);

consteval bool names_are_unique() {
  for (std::size_t i = 0; i < kTools.size(); ++i)
    for (std::size_t j = i + 1; j < kTools.size(); ++j)
      if (kTools[i].name == kTools[j].name) return false;
  return true;
}
static_assert(names_are_unique(), "two areas declare the same tool");

// Two tools never claim one place in the registry listing or in an offered list.
consteval bool places_are_unique() {
  for (std::size_t i = 0; i < kTools.size(); ++i)
    for (std::size_t j = i + 1; j < kTools.size(); ++j) {
      const auto &a = kTools[i], &b = kTools[j];
      if (!a.group.empty() && !b.group.empty() && a.listed == b.listed) return false;
      if (a.offered.list != OfferedList::none && a.offered.list == b.offered.list && a.offered.place == b.offered.place)
        return false;
    }
  return true;
}
static_assert(places_are_unique(), "two tools declare the same place");

}  // namespace

std::span<const ToolEntry> tool_table() { return kTools; }

void install_tool_table() { commands::agent::tools::install_tool_table(kTools); }

}  // namespace kestrune::app
