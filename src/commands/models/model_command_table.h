#pragma once
// The model catalogue. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::models {

extern const shell::Command get_all_models_command, get_models_for_category_command, get_default_model_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"get_all_models", shell::Kind::Sync, &get_all_models_command},
    {"get_default_model", shell::Kind::Sync, &get_default_model_command},
    {"get_models_for_category", shell::Kind::Sync, &get_models_for_category_command},
};

}  // namespace kestrune::commands::models
