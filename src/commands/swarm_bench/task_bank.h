#pragma once
// The benchmark's task bank: 30 Go exercises compiled into the program (a skeleton, its tests and
// a module file each), and the user's custom tasks, saved as files only and never run.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::swarm_bench {

enum class TaskCategory { data_structures, algorithms, concurrency, string_processing, systems };
inline auto describe(records::For<TaskCategory> e) {
  return e.named("TaskCategory", {{TaskCategory::data_structures, "data-structures"},
                                  {TaskCategory::algorithms, "algorithms"},
                                  {TaskCategory::concurrency, "concurrency"},
                                  {TaskCategory::string_processing, "string-processing"},
                                  {TaskCategory::systems, "systems"}});
}

enum class TaskDifficulty { easy, medium, hard };
inline auto describe(records::For<TaskDifficulty> e) {
  return e.named("TaskDifficulty",
                 {{TaskDifficulty::easy, "easy"}, {TaskDifficulty::medium, "medium"}, {TaskDifficulty::hard, "hard"}});
}

struct BenchTask {
  std::string id;
  std::string name;
  TaskCategory category = TaskCategory::data_structures;
  TaskDifficulty difficulty = TaskDifficulty::easy;
  std::string description;
  std::string template_path;  // empty for a task built from a save request
  std::string test_path;
  std::string go_module;  // also the package of both Go files
};
inline auto describe(records::For<BenchTask> r) {
  return r.record("BenchTask", r.required("id", &BenchTask::id), r.required("name", &BenchTask::name),
                  r.required("category", &BenchTask::category), r.required("difficulty", &BenchTask::difficulty),
                  r.required("description", &BenchTask::description),
                  r.required("templatePath", &BenchTask::template_path),
                  r.required("testPath", &BenchTask::test_path), r.required("goModule", &BenchTask::go_module));
}

struct BenchTaskDetail {
  std::string id;
  std::string name;
  TaskCategory category = TaskCategory::data_structures;
  TaskDifficulty difficulty = TaskDifficulty::easy;
  std::string description;
  std::string template_path;
  std::string test_path;
  std::string go_module;
  std::string template_content;
  std::string test_content;
  std::string go_mod_content;
};
inline auto describe(records::For<BenchTaskDetail> r) {
  return r.record(
      "BenchTaskDetail", r.required("id", &BenchTaskDetail::id), r.required("name", &BenchTaskDetail::name),
      r.required("category", &BenchTaskDetail::category), r.required("difficulty", &BenchTaskDetail::difficulty),
      r.required("description", &BenchTaskDetail::description),
      r.required("templatePath", &BenchTaskDetail::template_path), r.required("testPath", &BenchTaskDetail::test_path),
      r.required("goModule", &BenchTaskDetail::go_module),
      r.required("templateContent", &BenchTaskDetail::template_content),
      r.required("testContent", &BenchTaskDetail::test_content),
      r.required("goModContent", &BenchTaskDetail::go_mod_content));
}

struct TaskSavePayload {
  std::string id;
  std::string name;
  TaskCategory category = TaskCategory::data_structures;
  TaskDifficulty difficulty = TaskDifficulty::easy;
  std::string description;
  std::string go_module;
  std::string template_content;
  std::string test_content;
};
inline auto describe(records::For<TaskSavePayload> r) {
  return r.record("TaskSavePayload", r.required("id", &TaskSavePayload::id),
                  r.required("name", &TaskSavePayload::name), r.required("category", &TaskSavePayload::category),
                  r.required("difficulty", &TaskSavePayload::difficulty),
                  r.required("description", &TaskSavePayload::description),
                  r.required("goModule", &TaskSavePayload::go_module),
                  r.required("templateContent", &TaskSavePayload::template_content),
                  r.required("testContent", &TaskSavePayload::test_content));
}

struct BenchTaskFiles {
  std::string template_go;
  std::string test_go;
  std::string go_mod;
};

// "module {}\n\ngo 1.21\n": the module file of every task, built-in or custom.
std::string go_mod_text(std::string_view go_module);

// A fresh copy of the catalogue, in its fixed order (the order of listing and selection).
std::vector<BenchTask> builtin_bench_tasks();

// The three files of a built-in task; the id is compared exactly.
std::optional<BenchTaskFiles> builtin_bench_files(std::string_view id);

// A built-in task with its file contents: "Task {} not found" for any other id.
std::expected<BenchTaskDetail, std::string> bench_task_detail(std::string_view id);

// Writes the three files under custom_tasks_dir()/<id>, replacing earlier ones, and answers the
// record with empty paths. An id that is not a plain name is refused before anything is touched.
std::expected<BenchTask, std::string> save_custom_task(const TaskSavePayload& payload);

// Removes custom_tasks_dir()/<id> with its files; an id without a folder succeeds doing nothing.
std::expected<void, std::string> delete_custom_task(std::string_view id);

}  // namespace kestrune::commands::swarm_bench
