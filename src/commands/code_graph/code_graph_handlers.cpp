// The code graph commands' handlers: each binds its arguments and states to its body.
#include "commands/code_graph/code_graph_command_table.h"
#include "commands/code_graph/graph_projects.h"
#include "shell/bind.h"

namespace kestrune::commands::code_graph {

const shell::Command graph_ingest_command =
    shell::bind<[](const GraphIngestArgs& args, db::DatabaseHandle& database, shell::AppHandle& app) {
      return graph_ingest(args, database, app);
    }>;
const shell::Command graph_clear_command =
    shell::bind<[](const GraphClearArgs& args, db::DatabaseHandle& database) { return graph_clear(args, database); }>;
const shell::Command graph_list_projects_command =
    shell::bind<[](db::DatabaseHandle& database) { return graph_list_projects(database); }>;

}  // namespace kestrune::commands::code_graph
