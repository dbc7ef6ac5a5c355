#include "app/command_table.h"

#include <algorithm>
#include <array>

#include "commands/agent/self_test/self_test_command_table.h"
#include "commands/agent/session/agent_run_command_table.h"
#include "commands/agent/tools/tools_command_table.h"
#include "commands/activity_log/activity_log_command_table.h"
#include "commands/component_library/component_library_command_table.h"
#include "commands/auth/auth_command_table.h"
#include "commands/billing/billing_command_table.h"
#include "commands/blackboard/blackboard_command_table.h"
#include "commands/swarm_bench/swarm_bench_command_table.h"
#include "commands/browser/browser_command_table.h"
#include "commands/chat/chat_command_table.h"
#include "commands/cloud/cloud_command_table.h"
#include "commands/cloudflare_pages/pages_command_table.h"
#include "commands/code_graph/code_graph_command_table.h"
#include "commands/collections/collections_command_table.h"
#include "commands/computer_use/computer_use_command_table.h"
#include "commands/compute/compute_command_table.h"
#include "commands/compute_ssh/compute_ssh_command_table.h"
#include "commands/db_settings/db_settings_command_table.h"
#include "commands/deep_research/deep_research_command_table.h"
#include "commands/gcloud/gcloud_command_table.h"
#include "commands/git_ops/git_ops_command_table.h"
#include "commands/github/github_command_table.h"
#include "commands/git_checkpoint/git_checkpoint_command_table.h"
#include "commands/worktree/worktree_command_table.h"
#include "commands/joplin/joplin_command_table.h"
#include "commands/remote/remote_command_table.h"
#include "commands/remote_bridge/bridge_command_table.h"
#include "commands/keys/key_command_table.h"
#include "commands/knowledge/knowledge_command_table.h"
#include "commands/local_mcp/local_mcp_command_table.h"
#include "commands/memory/memory_command_table.h"
#include "commands/mission_control/mission_control_command_table.h"
#include "commands/missions/missions_command_table.h"
#include "commands/models/model_command_table.h"
#include "commands/permissions/permissions_command_table.h"
#include "commands/fim/fim_command_table.h"
#include "commands/embed/embed_command_table.h"
#include "commands/extensions/extensions_command_table.h"
#include "commands/model_router/model_router_command_table.h"
#include "commands/search/search_command_table.h"
#include "commands/structured/structured_command_table.h"
#include "commands/tokenizer/tokenizer_command_table.h"
#include "commands/profiles/profile_command_table.h"
#include "commands/skills/skills_command_table.h"
#include "commands/hosted_skills/hosted_skills_command_table.h"
#include "commands/research/research_command_table.h"
#include "commands/research_pipeline/research_pipeline_command_table.h"
#include "commands/scanner/scanner_command_table.h"
#include "commands/video_editor/video_editor_command_table.h"
#include "commands/session_log/session_log_command_table.h"
#include "commands/surreal/surreal_command_table.h"
#include "commands/system_snapshot/system_snapshot_command_table.h"
#include "commands/tool_log/tool_log_command_table.h"
#include "commands/prices/prices_command_table.h"
#include "commands/trading_commands/trading_command_table.h"
#include "commands/batch/batch_command_table.h"
#include "commands/planning_review/planning_review_command_table.h"
#include "commands/task_queue/task_queue_command_table.h"
#include "commands/tasks/tasks_command_table.h"
#include "commands/terminal/terminal_command_table.h"
#include "commands/fs/fs_command_table.h"
#include "commands/sandbox/sandbox_command_table.h"
#include "commands/toolkit/toolkit_command_table.h"
#include "commands/usage/usage_command_table.h"
#include "commands/voice/voice_command_table.h"
#include "commands/user_templates/user_template_command_table.h"
#include "commands/artifacts/artifact_command_table.h"
#include "commands/gallery/gallery_command_table.h"
#include "commands/media/media_command_table.h"
#include "commands/vertex_rag/vertex_rag_command_table.h"
#include "commands/web_search/web_search_command_table.h"
#include "commands/workflow/workflow_command_table.h"

namespace kestrune::app {
namespace {

constexpr bool name_before(const CommandEntry& a, const CommandEntry& b) {
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;
}

// Every slice's entries in one array, sorted once at compile time.
template <std::size_t... N>
consteval auto merged(const CommandEntry (&... slices)[N]) {
  std::array<CommandEntry, (0 + ... + N)> entries{};
  std::size_t next = 0;
  ((std::copy(std::begin(slices), std::end(slices), entries.begin() + next), next += N), ...);
  std::sort(entries.begin(), entries.end(), name_before);
  return entries;
}

// One slice per area; an area adds its commands to its own slice.
constexpr auto kCommands =
    merged(commands::agent::session::kCommands, commands::agent::self_test::kCommands,
           commands::agent::tools::kCommands, commands::auth::kCommands, commands::billing::kCommands, commands::cloud::kCommands,
           commands::cloudflare_pages::kCommands, commands::joplin::kCommands, commands::remote_bridge::kCommands, commands::remote::kCommands,
           commands::browser::kCommands, commands::computer_use::kCommands,
           commands::compute::kCommands, commands::compute_ssh::kCommands,
           commands::code_graph::kCommands, commands::scanner::kCommands, commands::toolkit::kCommands,
           commands::video_editor::kCommands,
           commands::db_settings::kCommands, commands::gcloud::kCommands, commands::keys::kCommands,
           commands::models::kCommands, commands::permissions::kCommands, commands::profiles::kCommands, commands::skills::kCommands, commands::hosted_skills::kCommands, commands::session_log::kCommands,
           commands::system_snapshot::kCommands, commands::usage::kCommands,
           commands::activity_log::kCommands, commands::tool_log::kCommands, commands::component_library::kCommands,
           commands::chat::kCommands, commands::model_router::kCommands, commands::tokenizer::kCommands,
           commands::structured::kCommands, commands::search::kCommands, commands::fim::kCommands, commands::embed::kCommands,
           commands::git_ops::kCommands, commands::github::kCommands,
           commands::git_checkpoint::kCommands, commands::worktree::kCommands, commands::mission_control::kCommands,
           commands::missions::kCommands,
           commands::user_templates::kCommands,
           commands::gallery::kCommands, commands::media::kCommands, commands::artifacts::kCommands,
           commands::memory::kCommands, commands::knowledge::kCommands, commands::surreal::kCommands,
           commands::voice::kCommands, commands::trading_commands::kCommands,
           commands::prices::kCommands, commands::web_search::kCommands,
           commands::collections::kCommands, commands::vertex_rag::kCommands, commands::batch::kCommands,
           commands::planning_review::kCommands, commands::workflow::kCommands, commands::blackboard::kCommands,
           commands::swarm_bench::kCommands,
           commands::deep_research::kCommands, commands::research::kCommands, commands::research_pipeline::kCommands,
           commands::task_queue::kCommands, commands::tasks::kCommands, commands::extensions::kCommands,
           commands::local_mcp::kCommands, commands::terminal::kCommands,
           commands::fs::kCommands, commands::sandbox::kCommands);

consteval std::size_t longest_name() {
  std::size_t longest = 0;
  for (const auto& entry : kCommands) longest = std::max(longest, entry.name.size());
  return longest;
}

consteval bool names_are_unique() {
  for (std::size_t i = 1; i < kCommands.size(); ++i)
    if (kCommands[i - 1].name == kCommands[i].name) return false;
  return true;
}
static_assert(names_are_unique(), "two areas declare the same command");

constexpr std::size_t kLongestName = longest_name();

}  // namespace

const CommandEntry* find_command(std::string_view name) {
  if (name.size() > kLongestName) return nullptr;
  // Length first, then bytes: only names of the same length are ever compared.
  const CommandEntry probe{name, Kind::Sync, nullptr};
  auto found = std::lower_bound(kCommands.begin(), kCommands.end(), probe, name_before);
  if (found == kCommands.end() || found->name != name) return nullptr;
  return &*found;
}

std::span<const CommandEntry> command_table() { return kCommands; }

}  // namespace kestrune::app
