// The task board commands' handlers: each binds its arguments to its body.
#include "commands/tasks/board_commands.h"
#include "commands/tasks/tasks_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::tasks {

// The table header above declares these objects extern, which gives them external linkage although
// they are const; without that include, the pointers in kCommands would find no definition at link
// time.
const shell::Command task_create_command =
    shell::bind<[](const TaskCreateArgs& args) { return task_create_command_body(args); }>;
const shell::Command task_get_command = shell::bind<[](const TaskIdArgs& args) { return task_get_command_body(args); }>;
const shell::Command task_update_command =
    shell::bind<[](const TaskUpdateArgs& args) { return task_update_command_body(args); }>;
// Shares TaskIdArgs with task_get_command, so a change to that record reaches both commands.
const shell::Command task_delete_command =
    shell::bind<[](const TaskIdArgs& args) { return task_delete_command_body(args); }>;
const shell::Command task_list_command =
    shell::bind<[](const TaskListArgs& args) { return task_list_command_body(args); }>;

}  // namespace kestrune::commands::tasks
