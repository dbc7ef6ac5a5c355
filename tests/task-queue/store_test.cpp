// The queue's records on disk: queue.json's pretty layout, what a load accepts and recovers, and
// the activity lines.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "base/dates.h"
#include "queue_test_support.h"
#include "runtime/task_pool.h"
#include "task_queue/orchestrator.h"
#include "task_queue/store.h"

namespace task_queue {
namespace {

using testing::read_file;
using testing::TempFolder;

// The creation time is a constant, so expected file text can be spelled out in full. Fields not
// set here keep their defaults, which the layout test below shows as priority 0, no retries, nulls
// and empty metadata.
QueueTask fixed_task(std::string id, TaskStatus status) {
  QueueTask task;
  task.id = std::move(id);
  task.prompt = "fix it";
  task.status = status;
  task.created_at = "2025-03-07T09:05:00Z";
  return task;
}

TEST(QueueStore, SavesThePrettyLayoutWithNullsForAbsentValues) {
  TempFolder folder;
  // An empty list still produces a file, two bytes long and without a final newline.
  ASSERT_TRUE(store::save(folder.path(), {}));
  EXPECT_EQ(read_file(folder.path() / "queue.json"), "[]");

  auto task = fixed_task("a", TaskStatus::completed);
  // The arguments are output, exit code, cost and duration. An exit code of 0 must print as 0
  // while the absent cost prints as null, so a present zero is not confused with a missing value.
  task.result = TaskResult{"out", 0, std::nullopt, 12};
  task.metadata = {{"k", "v"}};
  auto bare = fixed_task("b", TaskStatus::pending);
  ASSERT_TRUE(store::save(folder.path(), {task, bare}));
  // This comparison is byte for byte: key order, two-space indents, the one-line form of empty
  // metadata and the missing final newline are all part of the layout. Adding or reordering a task
  // field means changing this text as well.
  EXPECT_EQ(read_file(folder.path() / "queue.json"),
            "[\n  {\n    \"id\": \"a\",\n    \"prompt\": \"fix it\",\n    \"working_dir\": null,\n"
            "    \"status\": \"completed\",\n    \"priority\": 0,\n    \"created_at\": \"2025-03-07T09:05:00Z\",\n"
            "    \"started_at\": null,\n    \"completed_at\": null,\n    \"result\": {\n      \"output\": \"out\",\n"
            "      \"exit_code\": 0,\n      \"cost\": null,\n      \"duration_secs\": 12\n    },\n"
            "    \"retries_left\": 0,\n    \"metadata\": {\n      \"k\": \"v\"\n    }\n  },\n"
            "  {\n    \"id\": \"b\",\n    \"prompt\": \"fix it\",\n    \"working_dir\": null,\n"
            "    \"status\": \"pending\",\n    \"priority\": 0,\n    \"created_at\": \"2025-03-07T09:05:00Z\",\n"
            "    \"started_at\": null,\n    \"completed_at\": null,\n    \"result\": null,\n"
            "    \"retries_left\": 0,\n    \"metadata\": {}\n  }\n]");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(QueueStore, LoadsMissingOptionalKeysAndRecoversRunningTasks) {
  TempFolder folder;
  // The first record leaves out working_dir, completed_at and result and carries an unknown key,
  // "extra"; neither may stop the load. A finished task sits between the two running ones to show
  // that recovery leaves its neighbours alone.
  folder.write("queue.json",
               R"([{"id":"r1","prompt":"p","status":"running","priority":1,"created_at":"t","started_at":"s",)"
               R"("retries_left":2,"metadata":{},"extra":1},)"
               R"({"id":"c","prompt":"p","status":"completed","priority":0,"created_at":"t","completed_at":"e",)"
               R"("result":{"output":"o","duration_secs":3,"exitCode":5},"retries_left":0,"metadata":{}},)"
               R"({"id":"r2","prompt":"p","status":"running","priority":0,"created_at":"t","retries_left":0,"metadata":{}}])");
  const auto tasks = store::load(folder.path());
  ASSERT_EQ(tasks.size(), 3u);
  // A task stored as running goes back to pending and loses its start time, but keeps its retries:
  // r1 still has 2, so the interruption does not cost it one.
  EXPECT_EQ(tasks[0].status, TaskStatus::pending);
  EXPECT_FALSE(tasks[0].started_at);
  EXPECT_EQ(tasks[0].retries_left, 2u);
  EXPECT_EQ(tasks[1].status, TaskStatus::completed);
  EXPECT_EQ(tasks[1].completed_at, "e");
  EXPECT_EQ(tasks[1].result->output, "o");
  EXPECT_FALSE(tasks[1].result->exit_code);  // "exitCode" is not its key
  // This record had no started_at, so the stored status alone is enough to trigger the recovery.
  EXPECT_EQ(tasks[2].status, TaskStatus::pending);
}

TEST(QueueStore, AnyBadTaskMakesTheWholeFileUnreadable) {
  const std::string good = R"({"id":"a","prompt":"p","status":"pending","priority":0,"created_at":"t","retries_left":0,"metadata":{}})";
  // In order: metadata missing, a negative priority, an unknown status, a repeated key, a metadata
  // value that is not a string, a result without its duration, and JSON that breaks off.
  for (const std::string bad : {
           R"({"id":"b","prompt":"p","status":"pending","priority":0,"created_at":"t","retries_left":0})",
           R"({"id":"b","prompt":"p","status":"pending","priority":-1,"created_at":"t","retries_left":0,"metadata":{}})",
           R"({"id":"b","prompt":"p","status":"waiting","priority":0,"created_at":"t","retries_left":0,"metadata":{}})",
           R"({"id":"b","id":"c","prompt":"p","status":"pending","priority":0,"created_at":"t","retries_left":0,"metadata":{}})",
           R"({"id":"b","prompt":"p","status":"pending","priority":0,"created_at":"t","retries_left":0,"metadata":{"n":1}})",
           R"({"id":"b","prompt":"p","status":"pending","priority":0,"created_at":"t","retries_left":0,"metadata":{},"result":{"output":"o"}})",
           R"({"id":"b")",
       }) {
    TempFolder folder;
    // The good task comes first, so an empty result proves that a task already read is dropped
    // along with the bad one.
    folder.write("queue.json", "[" + good + "," + bad + "]");
    EXPECT_TRUE(store::load(folder.path()).empty()) << bad;
  }
  TempFolder empty;
  // A folder without queue.json gives the same empty list, so the returned list alone does not
  // tell a missing file from an unreadable one.
  EXPECT_TRUE(store::load(empty.path()).empty());
}

// A save cut short by a killed run leaves its temporary file; opening the queue removes it, but
// not one a live writer (this process) is still writing, and not the list itself.
TEST(QueueStore, OpeningSweepsTheTemporariesOfEndedWriters) {
  // This yields the pid of a process that has really ended. The waitpid matters: until the child
  // is reaped it stays a zombie and its pid still exists. The child leaves through _exit so that
  // it does not run the test program's exit handlers or flush its copied buffers.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  TempFolder folder;
  const std::string list = R"([{"id":"a","prompt":"p","status":"pending","priority":0,"created_at":"t","retries_left":0,"metadata":{}}])";
  folder.write("queue.json", list);
  // The number after "tmp-" is the writer's pid, and it is what separates the two files: the same
  // half-written content is removed under the ended child's pid and kept under our own.
  const auto stale = folder.write("queue.json.tmp-" + std::to_string(child) + "-3", "[half");
  const auto live = folder.write("queue.json.tmp-" + std::to_string(::getpid()) + "-0", "[half");
  EXPECT_EQ(store::load(folder.path()).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_EQ(read_file(folder.path() / "queue.json"), list);
}

TEST(QueueRecords, ResultAndEventForms) {
  EXPECT_EQ(records::to_text(TaskResult{"o", std::nullopt, std::nullopt, 12}),
            R"({"output":"o","exit_code":null,"cost":null,"duration_secs":12})");
  // JSON has no infinity, so an infinite cost is written as null, just like an absent one.
  EXPECT_EQ(records::to_text(TaskResult{"o", -1, std::numeric_limits<double>::infinity(), 0}),
            R"({"output":"o","exit_code":-1,"cost":null,"duration_secs":0})");
  // The array form needs all four, nulls allowed.
  auto from_array = records::from_text<TaskResult>(R"(["o",null,null,12])");
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(from_array->duration_secs, 12u);
  EXPECT_FALSE(records::from_text<TaskResult>(R"(["o",null])"));
  // 2147483648 is one more than a signed 32-bit integer holds; it must be refused, not wrapped to
  // a negative code. The missing cost is not the reason, since cost may be absent.
  EXPECT_FALSE(records::from_text<TaskResult>(R"({"output":"o","exit_code":2147483648,"duration_secs":1})"));

  EXPECT_EQ(records::to_text(QueueEvent{TaskFailed{"x", "boom", 1}}),
            R"({"type":"task_failed","task_id":"x","error":"boom","retries_left":1})");
  EXPECT_EQ(records::to_text(QueueEvent{QueueDrained{}}), R"({"type":"queue_drained"})");
  EXPECT_EQ(records::to_text(QueueEvent{TaskCompleted{"x", TaskResult{"o", 0, 1.5, 2}}}),
            R"({"type":"task_completed","task_id":"x","result":{"output":"o","exit_code":0,"cost":1.5,"duration_secs":2}})");
  EXPECT_EQ(display_name(TaskStatus::completed), "Completed");
  // Every setting has its default, so the empty object and the empty array both decode.
  for (const auto* text : {"{}", "[]"}) {
    auto config = records::from_text<QueueConfig>(text);
    ASSERT_TRUE(config) << text << ": " << config.error();
    EXPECT_EQ(config->max_parallel, 1u);
    EXPECT_EQ(config->retry_delay_secs, 5u);
    EXPECT_TRUE(config->skip_permissions);
    EXPECT_FALSE(config->persistence_dir);
  }

  const auto task = QueueTask::create("p", std::nullopt, 3, 2, {});
  // A UUID in text form has 32 hex digits and 4 hyphens; index 14 is the first digit of the third
  // group, which holds the version, here 4 for a random one.
  EXPECT_EQ(task.id.size(), 36u);
  EXPECT_EQ(task.id[14], '4');
  EXPECT_TRUE(kestrune::base::is_iso8601_datetime(task.created_at));
  EXPECT_EQ(task.status, TaskStatus::pending);
  EXPECT_EQ(task.retries_left, 2u);
}

TEST(QueueStore, ActivityLinesFollowEmissionOrderAndMemoryQueuesWriteNothing) {
  TempFolder folder;
  {
    QueueConfig config;
    // Nothing here creates "q", so the queue has to make the folder itself.
    config.persistence_dir = folder.path() / "q";
    Orchestrator queue(config, nullptr);
    queue.pause();
    queue.resume();
    queue.add_task(fixed_task("a", TaskStatus::pending));
  }
  // The queue's scope has closed and the pool is idle before the file is read, so work still under
  // way cannot make the check depend on timing.
  kestrune::runtime::wait_idle();
  EXPECT_EQ(read_file(folder.path() / "q" / "activity.jsonl"),
            "{\"type\":\"queue_paused\"}\n{\"type\":\"queue_resumed\"}\n{\"type\":\"task_queued\",\"task_id\":\"a\"}\n");

  TempFolder memory;
  const auto before = std::filesystem::current_path();
  // The working directory moves to an empty folder so that a stray write to a relative path would
  // show up there. It belongs to the whole process, so it is put back before the folder goes away
  // and other tests run.
  std::filesystem::current_path(memory.path());
  {
    Orchestrator queue(QueueConfig{}, nullptr);
    queue.add_task(fixed_task("a", TaskStatus::pending));
    queue.pause();
  }
  kestrune::runtime::wait_idle();
  EXPECT_TRUE(std::filesystem::is_empty(memory.path()));
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace task_queue
