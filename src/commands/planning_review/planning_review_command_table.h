#pragma once
// The planning review: a planner model and a reviewer model argue a plan into shape; a running
// review is cancelled by its session id. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::planning_review {

extern const shell::Command planning_review_loop_command, planning_review_cancel_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"planning_review_cancel", shell::Kind::Async, &planning_review_cancel_command},
    {"planning_review_loop", shell::Kind::Async, &planning_review_loop_command},
};

}  // namespace kestrune::commands::planning_review
