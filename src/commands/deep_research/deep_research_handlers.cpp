// The deep research commands' handlers.
#include "commands/deep_research/deep_research_command_table.h"
#include "commands/deep_research/deep_research_commands.h"
#include "shell/bind.h"

namespace kestrune::commands::deep_research {

using Store = knowledge::KnowledgeStoreHandle;

const shell::Command deep_research_start_command =
    shell::bind<[](const DeepResearchStartArgs& args, state::AppState& state, shell::AppHandle& app, Store&) {
      return start_deep_research(args.request, state, app);
    }>;
const shell::Command deep_research_status_command =
    shell::bind<[](const DeepResearchTaskArgs& args, state::AppState& state, Store& store) {
      return deep_research_status(state, store, args.task_id);
    }>;
const shell::Command deep_research_get_report_command =
    shell::bind<[](const DeepResearchTaskArgs& args, state::AppState& state, Store& store) {
      return deep_research_get_report(state, store, args.task_id);
    }>;
const shell::Command deep_research_list_command =
    shell::bind<[](const DeepResearchListArgs& args, state::AppState& state, Store& store) {
      std::optional<std::uint64_t> limit;
      if (args.limit) limit = args.limit->value;
      return deep_research_list(state, store, limit);
    }>;
const shell::Command deep_research_cancel_command =
    shell::bind<[](const DeepResearchTaskArgs& args, state::AppState& state, Store& store) {
      return deep_research_cancel(state, store, args.task_id);
    }>;

}  // namespace kestrune::commands::deep_research
