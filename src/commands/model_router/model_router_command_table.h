#pragma once
// Route advice. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::model_router {

extern const shell::Command model_route_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"model_route", shell::Kind::Async, &model_route_command},
};

}  // namespace kestrune::commands::model_router
