// The task queue commands' handlers: each binds its arguments and the queue's state to its body.
#include "commands/task_queue/queue_commands.h"
#include "commands/task_queue/task_queue_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::task_queue {

const shell::Command tq_create_queue_command =
    shell::bind<[](const CreateQueueArgs& args, TaskQueueState& state, shell::AppHandle& app) {
      return tq_create_queue(state, args, app);
    }>;

const shell::Command tq_add_task_command = shell::bind<[](AddTaskArgs args, TaskQueueState& state) {
  return tq_add_task(state, std::move(args));
}>;

const shell::Command tq_list_tasks_command = shell::bind<[](TaskQueueState& state) { return tq_list_tasks(state); }>;

const shell::Command tq_start_queue_command =
    shell::bind<[](TaskQueueState& state) { return tq_start_queue(state); }>;

const shell::Command tq_pause_queue_command =
    shell::bind<[](TaskQueueState& state) { return tq_pause_queue(state); }>;

const shell::Command tq_resume_queue_command =
    shell::bind<[](TaskQueueState& state) { return tq_resume_queue(state); }>;

const shell::Command tq_cancel_queue_command = shell::bind<[](TaskQueueState& state) { tq_cancel_queue(state); }>;

const shell::Command tq_cancel_task_command = shell::bind<[](const CancelTaskArgs& args, TaskQueueState& state) {
  return tq_cancel_task(state, args.task_id);
}>;

}  // namespace kestrune::commands::task_queue
