// The benchmark commands' handlers: each takes its arguments and runs its operation in place.
#include "commands/swarm_bench/ratings_store.h"
#include "commands/swarm_bench/swarm_bench_args.h"
#include "commands/swarm_bench/swarm_bench_command_table.h"
#include "commands/swarm_bench/task_bank.h"
#include "shell/bind.h"

namespace kestrune::commands::swarm_bench {

const shell::Command sb_get_tasks_command = shell::bind<[] { return builtin_bench_tasks(); }>;
const shell::Command sb_get_task_detail_command =
    shell::bind<[](const SbIdArgs& args) { return bench_task_detail(args.id); }>;
const shell::Command sb_save_task_command =
    shell::bind<[](const SbSaveTaskArgs& args) { return save_custom_task(args.payload); }>;
const shell::Command sb_delete_task_command =
    shell::bind<[](const SbIdArgs& args) { return delete_custom_task(args.id); }>;

const shell::Command sb_get_model_ratings_command = shell::bind<[] { return load_model_ratings(); }>;
const shell::Command sb_save_model_rating_command = shell::bind<[](const SbSaveModelRatingArgs& args) {
  return save_model_rating(args.model, args.rating, args.notes);
}>;

}  // namespace kestrune::commands::swarm_bench
