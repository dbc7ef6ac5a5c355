// The tool-use log commands' handlers: each binds its arguments and states to its body.
#include "commands/tool_log/tool_log_command_table.h"
#include "commands/tool_log/tool_log_commands.h"
#include "records/records.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::tool_log {
namespace {

// Absent limit and offset stay empty here; tool_log_query puts in the defaults.
struct ToolLogQueryArgs {
  std::optional<ToolLogFilters> filters;
  std::optional<records::usize> limit;
  std::optional<records::usize> offset;
};
inline auto describe(records::For<ToolLogQueryArgs> r) {
  using A = ToolLogQueryArgs;
  // All three keys are declared as defaulted, so the filters and paging need no separate command.
  return r.record("ToolLogQueryArgs", r.defaulted("filters", &A::filters), r.defaulted("limit", &A::limit),
                  r.defaulted("offset", &A::offset));
}

}  // namespace

// The arguments come from the caller and the state from the application; the body takes the state
// as const.
const shell::Command tool_log_query_command =
    shell::bind<[](const ToolLogQueryArgs& args, state::AppState& state) {
      return tool_log_query(state, args.filters, args.limit, args.offset);
    }>;
const shell::Command tool_log_stats_command =
    shell::bind<[](state::AppState& state) { return tool_log_stats(state); }>;
// Takes no arguments: it clears the whole log, not the entries that match a filter.
const shell::Command tool_log_clear_command =
    shell::bind<[](state::AppState& state) { return tool_log_clear(state); }>;

}  // namespace kestrune::commands::tool_log
