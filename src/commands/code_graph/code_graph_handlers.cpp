// The code graph commands' handlers: each binds its arguments and states to its body.
#include "commands/code_graph/code_graph_command_table.h"
#include "commands/code_graph/available_embeddings.h"
#include "commands/code_graph/bulk_embed.h"
#include "commands/code_graph/embedding_import.h"
#include "commands/code_graph/graph_projects.h"
#include "commands/code_graph/graph_queries.h"
#include "shell/bind.h"

namespace kestrune::commands::code_graph {

// The lambda is a template argument, so it can capture nothing, and its parameter list is the
// place that says which arguments and states the command needs. The header's extern declaration
// gives this constant external linkage; without that include the command table could not link to
// it.
const shell::Command graph_ingest_command =
    shell::bind<[](const GraphIngestArgs& args, db::DatabaseHandle& database, shell::AppHandle& app) {
      return graph_ingest(args, database, app);
    }>;
// No app handle is asked for, so graph_clear is given none to send events through.
const shell::Command graph_clear_command =
    shell::bind<[](const GraphClearArgs& args, db::DatabaseHandle& database) { return graph_clear(args, database); }>;
// No argument record: the database handle is all that this command binds.
const shell::Command graph_list_projects_command =
    shell::bind<[](db::DatabaseHandle& database) { return graph_list_projects(database); }>;

}  // namespace kestrune::commands::code_graph

namespace kestrune::commands::code_graph {

using Db = db::DatabaseHandle;

const shell::Command graph_search_command =
    shell::bind<[](const GraphSearchArgs& args, Db& database) { return graph_search(args, database); }>;
const shell::Command graph_search_all_command =
    shell::bind<[](const GraphSearchAllArgs& args, Db& database) { return graph_search_all(args, database); }>;
const shell::Command graph_semantic_search_command = shell::bind<[](const GraphSemanticSearchArgs& args, Db& database) {
  return graph_semantic_search(args, database);
}>;
// Shares its argument record with graph_callers below, so a changed field there changes both
// commands.
const shell::Command graph_find_similar_command =
    shell::bind<[](const GraphFunctionArgs& args, Db& database) { return graph_find_similar(args, database); }>;
const shell::Command graph_callers_command =
    shell::bind<[](const GraphFunctionArgs& args, Db& database) { return graph_callers(args, database); }>;
const shell::Command graph_expand_command =
    shell::bind<[](const GraphExpandArgs& args, Db& database) { return graph_expand(args, database); }>;
const shell::Command graph_context_command =
    shell::bind<[](const GraphContextArgs& args, Db& database) { return graph_context(args, database); }>;
const shell::Command graph_file_command =
    shell::bind<[](const GraphFileArgs& args, Db& database) { return graph_file(args, database); }>;
// graph_dashboard and graph_embedding_status take the same record, so the three change together.
const shell::Command graph_stats_command =
    shell::bind<[](const GraphNamespaceArgs& args, Db& database) { return graph_stats(args, database); }>;
const shell::Command graph_stats_all_command = shell::bind<[](Db& database) { return graph_stats_all(database); }>;
const shell::Command graph_dashboard_command =
    shell::bind<[](const GraphNamespaceArgs& args, Db& database) { return graph_dashboard(args, database); }>;
const shell::Command graph_dashboard_all_command =
    shell::bind<[](Db& database) { return graph_dashboard_all(database); }>;
// The app handle is passed on because the run sends progress events. On success the call returns
// only after both pipeline threads have ended and the index statement has been tried.
const shell::Command graph_embed_command = shell::bind<[](const GraphEmbedArgs& args, Db& database,
                                                         shell::AppHandle& app) { return graph_embed(args, database, app); }>;
const shell::Command graph_embedding_status_command = shell::bind<[](const GraphNamespaceArgs& args, Db& database) {
  return graph_embedding_status(args, database);
}>;
// Also needs the app handle for progress; the file is read before the functions are fetched, so a
// bad file fails without any query.
const shell::Command graph_import_embeddings_command =
    shell::bind<[](const GraphImportEmbeddingsArgs& args, Db& database, shell::AppHandle& app) {
      return graph_import_embeddings(args, database, app);
    }>;
// The listing has no error path, so its JSON is wrapped as a success by hand; finding no files
// gives an empty array and not an error.
const shell::Command list_available_embeddings_command =
    shell::bind<[]() { return std::expected<nlohmann::json, std::string>(list_available_embeddings()); }>;

}  // namespace kestrune::commands::code_graph
