// The research report commands' handlers.
#include "commands/research/research_command_table.h"
#include "commands/research/research_reports.h"
#include "commands/research/research_run.h"
#include "shell/bind.h"

namespace kestrune::commands::research {
namespace {

std::optional<std::uint64_t> count_of(const std::optional<records::usize>& value) {
  if (!value) return std::nullopt;
  return value->value;
}

}  // namespace

const shell::Command research_start_command =
    shell::bind<[](const ResearchStartArgs& args, state::AppState& state, shell::AppHandle& app, Store& store) {
      return research_start_command_body(args.request, state, app, store);
    }>;
const shell::Command research_list_command = shell::bind<[](const ResearchListArgs& args, Store& store) {
  return research_list(store, count_of(args.limit), count_of(args.offset));
}>;
const shell::Command research_get_command =
    shell::bind<[](const ResearchIdArgs& args, Store& store) { return research_get(store, args.id); }>;
const shell::Command research_search_command = shell::bind<[](const ResearchSearchArgs& args, Store& store) {
  return research_search(store, args.query, count_of(args.limit));
}>;
const shell::Command research_delete_command =
    shell::bind<[](const ResearchIdArgs& args, Store& store) { return research_delete(store, args.id); }>;
const shell::Command research_export_md_command = shell::bind<[](const ResearchExportArgs& args, Store& store) {
  return research_export_md(store, args.id, args.path);
}>;
const shell::Command research_cancel_command = shell::bind<[](const ResearchCancelArgs& args, state::AppState& state) {
  research_cancel(state, args.report_id);
}>;

}  // namespace kestrune::commands::research
