/*
 * Maps each command name to the address of its handler object. Only addresses are stored, so the
 * table can be a compile-time constant although the handlers are defined in another source file,
 * whatever order they are initialized in.
 */
#pragma once
// Token counts. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::tokenizer {

extern const shell::Command count_tokens_command, count_tokens_file_command, count_tokens_batch_command,
    count_tokens_all_models_command, list_tokenizers_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"count_tokens", shell::Kind::Sync, &count_tokens_command},
    {"count_tokens_file", shell::Kind::Sync, &count_tokens_file_command},
    {"count_tokens_batch", shell::Kind::Sync, &count_tokens_batch_command},
    {"count_tokens_all_models", shell::Kind::Sync, &count_tokens_all_models_command},
    {"list_tokenizers", shell::Kind::Sync, &list_tokenizers_command},
};

}  // namespace kestrune::commands::tokenizer
