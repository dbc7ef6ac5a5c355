#include "app/research_links.h"

#include "commands/agent/session/loop_run_tools.h"
#include "commands/research/research_run.h"
#include "knowledge/store.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::app {
namespace {

namespace session = commands::agent::session;

std::expected<session::ResearchReport, std::string> run_research(shell::AppHandle& app, std::string query,
                                                                 std::optional<std::string> goal, std::string depth) {
  auto state = app.state<state::AppState>();
  auto store = app.state<knowledge::KnowledgeStoreHandle>();
  if (!state || !store) return std::unexpected(std::string("the knowledge store is not open"));
  commands::research::ResearchRequest request{std::move(query), std::move(goal), std::move(depth)};
  auto result = commands::research::research_start(request, *state, app, *store);
  if (!result) return std::unexpected(result.error());
  return session::ResearchReport{result->report_id, result->content, result->sources_count, result->iterations,
                                 result->total_cost};
}

}  // namespace

void connect_research() { session::set_research_starter(run_research); }

}  // namespace kestrune::app
