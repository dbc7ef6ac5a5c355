#pragma once
// The default embedding configuration of the code graph and the agents' graph and memory tools:
// the embedding program, its model folder and the local server. Each is a setting; unset, the
// program and model are taken from the user's installation when present there, else by name.

#include <optional>
#include <string>

#include "db/embeddings.h"

namespace kestrune::db {

struct EmbeddingServerSettings {
  std::optional<std::string> program;       // KESTRUNE_EMBEDDING_PROGRAM
  std::optional<std::string> model_folder;  // KESTRUNE_EMBEDDING_MODEL
  std::string server_url = "http://127.0.0.1:8585";  // KESTRUNE_EMBEDDING_SERVER_URL
};

// The settings in force: those set last, else the environment's (read once).
EmbeddingServerSettings embedding_server_settings();
void set_embedding_server_settings(EmbeddingServerSettings settings);

inline constexpr std::string_view kInstallFolder = "/work/rust_programs/rust_tokenizer";
inline constexpr std::string_view kProgramUnderInstall = "/target/release/vecturn";
inline constexpr std::string_view kModelUnderInstall = "/models/all-mpnet-base-v2-optimum";

// The development build under $HOME (an unset HOME gives paths from "/work/"): program
// $HOME/work/rust_programs/rust_tokenizer/target/release/vecturn when it exists, else "vecturn"
// (looked up on PATH); model folder beside it when it exists, else
// "models/all-mpnet-base-v2-optimum"; the loopback server; the GPU switch off. Existence only:
// nothing is started or contacted.
EmbeddingConfig embedding_server_defaults();

// Built afresh for each use: program and model = the settings, else as in the defaults; the server
// setting; the GPU switch on.
EmbeddingConfig embedding_server_config();

}  // namespace kestrune::db
