#include "app/event_table.h"

#include <algorithm>
#include <array>

#include "commands/agent/session/agent_events.h"
#include "commands/code_graph/graph_projects.h"
#include "commands/mission_control/mc_events.h"
#include "commands/missions/mission_events.h"
#include "commands/research_pipeline/pipeline_events.h"
#include "commands/workflow/workflow_events.h"

namespace kestrune::app {
namespace {

template <std::size_t... N>
consteval auto merged(const shell::EventEntry (&... slices)[N]) {
  std::array<shell::EventEntry, (0 + ... + N)> entries{};
  std::size_t next = 0;
  ((std::copy(std::begin(slices), std::end(slices), entries.begin() + next), next += N), ...);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return entries;
}

// One slice per area; an area adds its events to its own slice.
constexpr auto kEvents = merged(commands::agent::session::kEvents, commands::code_graph::kEvents,
                                commands::mission_control::kEvents, commands::missions::kEvents,
                                commands::research_pipeline::kEvents, commands::workflow::kEvents);

consteval bool names_are_unique() {
  for (std::size_t i = 1; i < kEvents.size(); ++i)
    if (kEvents[i - 1].name == kEvents[i].name) return false;
  return true;
}
static_assert(names_are_unique(), "two areas declare the same event");

}  // namespace

std::span<const shell::EventEntry> event_table() { return kEvents; }

}  // namespace kestrune::app
