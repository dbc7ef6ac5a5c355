/*
 * Gives the shell a constant lookup from command name to command object. Each row holds only a
 * pointer, so the table can be built at compile time and shared by every includer while the
 * objects are defined once, in the handlers' source.
 */
#pragma once
// Retrieval corpora on the maker's service, and bulk ingestion into one. The area's slice of the
// command table.

#include "shell/command.h"

namespace kestrune::commands::vertex_rag {

// A namespace-scope const is internal by default; extern lets the definitions link with this
// table.
extern const shell::Command rag_create_corpus_command, rag_list_corpora_command, rag_delete_corpus_command,
    rag_upload_file_command, rag_list_files_command, rag_delete_file_command, rag_retrieve_command,
    rag_bulk_upload_command, rag_get_ingest_address_command, rag_set_ingest_address_command;

// Rows stand in name order.
inline constexpr shell::CommandEntry kCommands[] = {
    {"rag_bulk_upload", shell::Kind::Async, &rag_bulk_upload_command},
    {"rag_create_corpus", shell::Kind::Async, &rag_create_corpus_command},
    {"rag_delete_corpus", shell::Kind::Async, &rag_delete_corpus_command},
    {"rag_delete_file", shell::Kind::Async, &rag_delete_file_command},
    {"rag_get_ingest_address", shell::Kind::Async, &rag_get_ingest_address_command},
    {"rag_list_corpora", shell::Kind::Async, &rag_list_corpora_command},
    {"rag_list_files", shell::Kind::Async, &rag_list_files_command},
    {"rag_retrieve", shell::Kind::Async, &rag_retrieve_command},
    {"rag_set_ingest_address", shell::Kind::Async, &rag_set_ingest_address_command},
    {"rag_upload_file", shell::Kind::Async, &rag_upload_file_command},
};

}  // namespace kestrune::commands::vertex_rag
