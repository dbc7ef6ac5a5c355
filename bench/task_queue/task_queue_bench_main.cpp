// One whole run of the task queue or of the board listing, for run_benchmarks.sh to time beside
// its reference:
//   task_queue_bench queue PROGRAM PROMPTS_FILE PARALLEL   runs every prompt through PROGRAM
//   task_queue_bench list SANDBOX                          task_list's answer, encoded, to stdout
//   task_queue_bench make-board SANDBOX COUNT              writes a board of COUNT tasks
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>

#include "commands/tasks/board_commands.h"
#include "runtime/task_pool.h"
#include "task_queue/orchestrator.h"

namespace {

// Gives a timing script three separate modes, each a single process that does one job and reports
// success by its exit status. main picks the mode from the first argument and the exact argument
// count. The queue mode turns each line of the prompts file into a task and blocks until the queue
// has run; it returns 1 unless all tasks completed, so a partly failed run is not taken for a fast
// one. make-board writes the board that list can then read from the same sandbox folder.
int run_queue(const std::string& program, const std::string& prompts_file, std::uint64_t parallel) {
  task_queue::QueueConfig config;
  config.max_parallel = parallel;
  task_queue::CodingAgentSettings settings;
  settings.claude_path = program;
  auto queue = std::make_shared<task_queue::Orchestrator>(
      config, std::make_shared<task_queue::CodingAgentExecutor>(settings));
  std::ifstream in(prompts_file);
  for (std::string prompt; std::getline(in, prompt);)
    queue->add_task(task_queue::QueueTask::create(prompt, std::nullopt, 0, 0, {}));
  kestrune::runtime::spawn_with_result([queue] { queue->run(); }).get();
  std::size_t done = 0;
  for (const auto& task : queue->list_tasks()) done += task.status == task_queue::TaskStatus::completed;
  if (done != queue->list_tasks().size()) {
    std::fprintf(stderr, "only %zu tasks completed\n", done);
    return 1;
  }
  return 0;
}

// Errors go to stderr, so stdout carries nothing but the encoded answer, with no newline added.
int list_board(const std::string& sandbox) {
  auto tasks = kestrune::commands::tasks::task_list_command_body({sandbox});
  if (!tasks) {
    std::fprintf(stderr, "%s\n", tasks.error().c_str());
    return 1;
  }
  const auto text = kestrune::records::to_text(*tasks);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int make_board(const std::string& sandbox, int count) {
  std::vector<kestrune::commands::tasks::TaskItem> tasks(count);
  for (int i = 0; i < count; ++i) {
    auto& task = tasks[i];
    // Starting from 100000000000 keeps the last group at twelve digits, as a UUID needs, without
    // padding: task 7 ends in 100000000007.
    task.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
    task.title = "Task number " + std::to_string(i);
    task.description = "Do the part of the work numbered " + std::to_string(i) + " and note what changed.";
    task.status = i % 3 ? "todo" : "done";
    task.priority = "medium";
    task.assignee = "agent";
    task.tags = {"bench", "board"};
    task.notes = {"first note"};
    // A fixed time, so the same count gives the same tasks whenever the board is made.
    task.created_at = task.updated_at = "2026-01-01T00:00:00Z";
  }
  auto saved = kestrune::commands::tasks::save_board(sandbox, tasks);
  if (!saved) std::fprintf(stderr, "%s\n", saved.error().c_str());
  return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "queue" && argc == 5) return run_queue(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));
  if (mode == "list" && argc == 3) return list_board(argv[2]);
  if (mode == "make-board" && argc == 4) return make_board(argv[2], std::atoi(argv[3]));
  // Reached when the mode is unknown or its argument count is wrong; status 2 tells this apart
  // from the 1 of a job that failed.
  std::fprintf(stderr, "usage: task_queue_bench queue PROGRAM PROMPTS PARALLEL | list SANDBOX | make-board SANDBOX COUNT\n");
  return 2;
}
