#pragma once
// Embeddings and related words. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::embed {

extern const shell::Command generate_embeddings_command;
extern const shell::Command embed_words_command;
extern const shell::Command generate_word_expansions_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"generate_embeddings", shell::Kind::Async, &generate_embeddings_command},
    {"embed_words", shell::Kind::Async, &embed_words_command},
    {"generate_word_expansions", shell::Kind::Async, &generate_word_expansions_command},
};

}  // namespace kestrune::commands::embed
