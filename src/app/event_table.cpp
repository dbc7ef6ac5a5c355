#include "app/event_table.h"

#include <algorithm>
#include <array>

#include "app/menu.h"
#include "commands/activity_log/activity_writer.h"
#include "commands/agent/executor_tools/executor_events.h"
#include "commands/agent/session/agent_events.h"
#include "commands/chat/chat_tool_events.h"
#include "commands/cloud/project_sync.h"
#include "commands/code_graph/graph_projects.h"
#include "commands/deep_research/deep_research_records.h"
#include "commands/media/media_job.h"
#include "commands/mission_control/mc_events.h"
#include "commands/missions/mission_events.h"
#include "commands/permissions/approval_requests.h"
#include "commands/planning_review/review_loop.h"
#include "commands/profiles/profile_store.h"
#include "commands/remote/remote_commands.h"
#include "commands/remote_bridge/bridge_events.h"
#include "commands/research/research_records.h"
#include "commands/research_pipeline/pipeline_events.h"
#include "commands/swarm_bench/bench_events.h"
#include "commands/task_queue/queue_commands.h"
#include "commands/usage/usage_store.h"
#include "commands/vertex_rag/bulk_upload.h"
#include "commands/video_editor/render_job.h"
#include "commands/voice/voice_events.h"
#include "commands/workflow/workflow_events.h"
#include "commands/worktree/worktree_events.h"
#include "knowledge/extraction_task.h"
#include "providers/google/computer_use.h"
#include "shell/plugins/deep_link_plugin.h"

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
constexpr auto kEvents = merged(
    kMenuEvents, commands::activity_log::kEvents, commands::agent::executor_tools::kEvents,
    commands::agent::session::kEvents, commands::chat::kEvents, commands::cloud::kEvents, commands::code_graph::kEvents,
    commands::deep_research::kEvents, commands::media::kEvents, commands::mission_control::kEvents,
    commands::missions::kEvents, commands::permissions::kEvents, commands::planning_review::kEvents,
    commands::profiles::kEvents, commands::remote::kEvents, commands::remote_bridge::kEvents,
    commands::research::kEvents, commands::research_pipeline::kEvents, commands::swarm_bench::kEvents,
    commands::task_queue::kEvents, commands::usage::kEvents, commands::vertex_rag::kEvents,
    commands::video_editor::kEvents, commands::voice::kEvents, commands::workflow::kEvents, commands::worktree::kEvents,
    knowledge::kEvents, providers::google::computer_use::kEvents, shell::plugins::kEvents);

consteval bool names_are_unique() {
  for (std::size_t i = 1; i < kEvents.size(); ++i)
    if (kEvents[i - 1].name == kEvents[i].name) return false;
  return true;
}
static_assert(names_are_unique(), "two areas declare the same event");

}  // namespace

std::span<const shell::EventEntry> event_table() { return kEvents; }

}  // namespace kestrune::app
