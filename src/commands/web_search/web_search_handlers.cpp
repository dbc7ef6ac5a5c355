// The web search commands' handlers.
#include "commands/web_search/brave_commands.h"
#include "commands/web_search/grounded_search.h"
#include "commands/web_search/search_history_commands.h"
#include "commands/web_search/web_search_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::web_search {

// The extern declaration in web_search_command_table.h gives this const external linkage, so that
// header must stay included here. The lambda is a template argument and therefore cannot capture
// anything; whatever the body needs has to come in as a parameter.
const shell::Command brave_deep_search_command =
    shell::bind<[](const BraveDeepSearchArgs& args, state::AppState& state, shell::AppHandle& app) {
      return brave_deep_search(args, state, app);
    }>;
// Quick answer and plain search share BraveQueryArgs and pass on just its query, while deep search
// hands over its whole record.
const shell::Command brave_quick_answer_command =
    shell::bind<[](const BraveQueryArgs& args, state::AppState& state, shell::AppHandle& app) {
      return brave_quick_answer(args.query, state, app);
    }>;
const shell::Command brave_search_command =
    shell::bind<[](const BraveQueryArgs& args, state::AppState& state, shell::AppHandle& app) {
      return brave_search(args.query, state, app);
    }>;
// Asks for no AppHandle: the search is given only its arguments and the application state.
const shell::Command google_grounded_search_command =
    shell::bind<[](const GroundedSearchArgs& args, state::AppState& state) {
      return google_grounded_search(args, state);
    }>;
const shell::Command list_search_history_command =
    shell::bind<[](shell::AppHandle& app) { return list_search_history(app); }>;
// The fields come by value, not by const reference, so that they can be moved into
// save_search_history without a copy.
const shell::Command save_search_history_command = shell::bind<[](SearchAnswerFields args, shell::AppHandle& app) {
  return save_search_history(app, std::move(args));
}>;
const shell::Command delete_search_entry_command = shell::bind<[](const SearchEntryIdArgs& args, shell::AppHandle& app) {
  return delete_search_entry(app, args.id);
}>;
const shell::Command delete_search_entries_command =
    shell::bind<[](const SearchEntryIdsArgs& args, shell::AppHandle& app) {
      return delete_search_entries(app, args.ids);
    }>;
const shell::Command clear_search_history_command =
    shell::bind<[](shell::AppHandle& app) { return clear_search_history(app); }>;
// Works from the path and answer in its arguments alone, without the app or its state; the
// by-value record lets the answer be moved out.
const shell::Command export_search_md_command = shell::bind<[](ExportSearchMdArgs args) {
  return export_search_md(args.path, std::move(args.answer));
}>;

}  // namespace kestrune::commands::web_search
