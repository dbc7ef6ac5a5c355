/*
 * Ties each code graph command name to the address of its handler object in one compile-time
 * table. The handlers are only declared here and are defined in a source file that includes this
 * header, so the table can be built without pulling in the argument types or bodies. A new command
 * needs three things: a declaration, a row and a definition.
 */
#pragma once
// The code graph: ingest, projects, search and navigation, statistics and dashboards, embedding
// and its import. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::code_graph {

// A const at namespace scope is private to its source file unless it was declared extern first;
// these declarations let the definitions elsewhere be the objects the table points to.
extern const shell::Command graph_ingest_command, graph_clear_command, graph_list_projects_command;
extern const shell::Command graph_search_command, graph_search_all_command, graph_semantic_search_command,
    graph_find_similar_command, graph_callers_command, graph_expand_command, graph_context_command,
    graph_file_command, graph_stats_command, graph_stats_all_command, graph_dashboard_command,
    graph_dashboard_all_command, graph_embed_command, graph_embedding_status_command,
    graph_import_embeddings_command, list_available_embeddings_command;

// Rows are in alphabetical order by name, and all of them use the Async kind.
inline constexpr shell::CommandEntry kCommands[] = {
    {"graph_callers", shell::Kind::Async, &graph_callers_command},
    {"graph_clear", shell::Kind::Async, &graph_clear_command},
    {"graph_context", shell::Kind::Async, &graph_context_command},
    {"graph_dashboard", shell::Kind::Async, &graph_dashboard_command},
    {"graph_dashboard_all", shell::Kind::Async, &graph_dashboard_all_command},
    {"graph_embed", shell::Kind::Async, &graph_embed_command},
    {"graph_embedding_status", shell::Kind::Async, &graph_embedding_status_command},
    {"graph_expand", shell::Kind::Async, &graph_expand_command},
    {"graph_file", shell::Kind::Async, &graph_file_command},
    {"graph_find_similar", shell::Kind::Async, &graph_find_similar_command},
    {"graph_import_embeddings", shell::Kind::Async, &graph_import_embeddings_command},
    {"graph_ingest", shell::Kind::Async, &graph_ingest_command},
    {"graph_list_projects", shell::Kind::Async, &graph_list_projects_command},
    {"graph_search", shell::Kind::Async, &graph_search_command},
    {"graph_search_all", shell::Kind::Async, &graph_search_all_command},
    {"graph_semantic_search", shell::Kind::Async, &graph_semantic_search_command},
    {"graph_stats", shell::Kind::Async, &graph_stats_command},
    {"graph_stats_all", shell::Kind::Async, &graph_stats_all_command},
    {"list_available_embeddings", shell::Kind::Async, &list_available_embeddings_command},
};

}  // namespace kestrune::commands::code_graph
