#pragma once
// The batch jobs: submit, follow, cancel, fetch and export provider batches. The area's slice of
// the command table.

#include "shell/command.h"

namespace kestrune::commands::batch {

extern const shell::Command batch_create_command, batch_add_requests_command, batch_submit_command,
    batch_get_status_command, batch_list_command, batch_cancel_command, batch_get_results_command,
    batch_export_results_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"batch_add_requests", shell::Kind::Async, &batch_add_requests_command},
    {"batch_cancel", shell::Kind::Async, &batch_cancel_command},
    {"batch_create", shell::Kind::Async, &batch_create_command},
    {"batch_export_results", shell::Kind::Async, &batch_export_results_command},
    {"batch_get_results", shell::Kind::Async, &batch_get_results_command},
    {"batch_get_status", shell::Kind::Async, &batch_get_status_command},
    {"batch_list", shell::Kind::Async, &batch_list_command},
    {"batch_submit", shell::Kind::Async, &batch_submit_command},
};

}  // namespace kestrune::commands::batch
