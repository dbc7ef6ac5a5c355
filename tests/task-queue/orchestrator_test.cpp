// The run loop with an executor the test holds back: batches by priority, retries, pause and
// resume, cancel of a task and of the queue, and recovery from a saved list.
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "queue_test_support.h"
#include "runtime/task_pool.h"
#include "task_queue/orchestrator.h"
#include "task_queue/store.h"

namespace task_queue {
namespace {

using testing::EventLog;
using testing::TempFolder;

// Runs a task once its prompt is released; a prompt starting with "fail" fails, one starting
// with "throw" throws. A stop request ends the wait with an error.
class HeldExecutor : public TaskExecutor {
 public:
  std::expected<TaskResult, std::string> execute(const QueueTask& task, std::stop_token stop) const override {
    std::unique_lock lock(mutex_);
    started_.push_back(task.prompt);
    changed_.notify_all();
    std::stop_callback wake(stop, [this] {
      std::lock_guard inner(mutex_);
      changed_.notify_all();
    });
    changed_.wait(lock, [&] { return released_.contains(task.prompt) || stop.stop_requested(); });
    if (!released_.contains(task.prompt)) return std::unexpected(std::string("stopped"));
    finished_.push_back(task.prompt);
    changed_.notify_all();
    if (task.prompt.starts_with("throw")) throw std::runtime_error("job died");
    if (task.prompt.starts_with("fail")) return std::unexpected("failed: " + task.prompt);
    return TaskResult{"did " + task.prompt, 0, std::nullopt, 0};
  }
  void release(const std::string& prompt) {
    std::lock_guard lock(mutex_);
    released_.insert(prompt);
    changed_.notify_all();
  }
  bool wait_started(const std::string& prompt) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return std::ranges::find(started_, prompt) != started_.end(); });
  }
  bool wait_finished(const std::string& prompt) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return std::ranges::find(finished_, prompt) != finished_.end(); });
  }
  std::vector<std::string> started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::vector<std::string> started_;
  mutable std::vector<std::string> finished_;
  std::set<std::string> released_;
};

struct Queue {
  std::shared_ptr<HeldExecutor> executor = std::make_shared<HeldExecutor>();
  EventLog events;
  std::shared_ptr<Orchestrator> orchestrator;
  explicit Queue(QueueConfig config = {}) {
    config.retry_delay_secs = 0;
    orchestrator = std::make_shared<Orchestrator>(config, executor);
    orchestrator->set_event_handler(events.handler());
  }
  std::string add(std::string prompt, std::uint32_t priority = 0) {
    return orchestrator->add_task(
        QueueTask::create(std::move(prompt), std::nullopt, priority, orchestrator->config().max_retries, {}));
  }
  std::future<void> start() {
    return kestrune::runtime::spawn_with_result([o = orchestrator] { o->run(); });
  }
  TaskStatus status(const std::string& id) const {
    for (const auto& task : orchestrator->list_tasks())
      if (task.id == id) return task.status;
    return TaskStatus::pending;
  }
};

TEST(Orchestrator, StartsBatchesBySmallerPriorityAndWaitsForTheWholeBatch) {
  QueueConfig config;
  config.max_parallel = 2;
  Queue queue(config);
  const auto p5 = queue.add("p5", 5);
  const auto p1a = queue.add("p1a", 1);
  const auto p1b = queue.add("p1b", 1);
  const auto p0 = queue.add("p0", 0);
  auto run = queue.start();
  ASSERT_TRUE(queue.executor->wait_started("p1a"));
  ASSERT_TRUE(queue.executor->wait_started("p0"));
  // p1a ends first, but its slot stays idle and its outcome waits until p0 has ended too.
  queue.executor->release("p1a");
  ASSERT_TRUE(queue.executor->wait_finished("p1a"));
  EXPECT_EQ(queue.executor->started().size(), 2u);
  for (const auto* prompt : {"p0", "p1b", "p5"}) queue.executor->release(prompt);
  run.get();
  std::vector<std::string> completed;
  for (const auto& line : queue.events.lines())
    if (line.find("task_completed") != std::string::npos) completed.push_back(line.substr(36, 36));
  EXPECT_EQ(completed, (std::vector<std::string>{p0, p1a, p1b, p5}));
  // Within a batch the jobs race to the executor; the batches themselves come in order.
  auto started = queue.executor->started();
  ASSERT_EQ(started.size(), 4u);
  EXPECT_EQ(std::set<std::string>(started.begin(), started.begin() + 2), (std::set<std::string>{"p0", "p1a"}));
  EXPECT_EQ(std::set<std::string>(started.begin() + 2, started.end()), (std::set<std::string>{"p1b", "p5"}));
  std::vector<std::string> started_ids;
  for (const auto& line : queue.events.lines())
    if (line.find("task_started") != std::string::npos) started_ids.push_back(line.substr(line.size() - 38, 36));
  EXPECT_EQ(started_ids, (std::vector<std::string>{p0, p1a, p1b, p5}));
  EXPECT_EQ(queue.events.lines().back(), R"({"type":"queue_drained"})");
  for (const auto& task : queue.orchestrator->list_tasks()) {
    EXPECT_EQ(task.status, TaskStatus::completed);
    EXPECT_EQ(task.result->output, "did " + task.prompt);
    EXPECT_TRUE(task.completed_at);
  }
}

TEST(Orchestrator, RetriesUntilNoneAreLeftThenFails) {
  QueueConfig config;
  config.max_retries = 2;
  Queue queue(config);
  queue.executor->release("fail once more");
  const auto id = queue.add("fail once more");
  queue.start().get();
  std::vector<std::string> failures;
  for (const auto& line : queue.events.lines())
    if (line.find("task_failed") != std::string::npos) failures.push_back(line);
  const std::string head = R"({"type":"task_failed","task_id":")" + id + R"(","error":"failed: fail once more","retries_left":)";
  EXPECT_EQ(failures, (std::vector<std::string>{head + "1}", head + "0}", head + "0}"}));
  const auto task = queue.orchestrator->list_tasks().front();
  EXPECT_EQ(task.status, TaskStatus::failed);
  EXPECT_TRUE(task.completed_at);
  EXPECT_FALSE(task.result);
  EXPECT_EQ(queue.executor->started().size(), 3u);
}

TEST(Orchestrator, PauseHoldsNewBatchesButRecordsTheRunningOne) {
  Queue queue;
  const auto a = queue.add("a");
  const auto b = queue.add("b");
  auto run = queue.start();
  ASSERT_TRUE(queue.executor->wait_started("a"));
  queue.orchestrator->pause();
  queue.executor->release("a");
  queue.executor->release("b");
  ASSERT_TRUE(queue.events.wait_for(R"("task_completed","task_id":")" + a));
  queue.orchestrator->resume();
  run.get();
  std::vector<std::string> kinds;
  for (const auto& line : queue.events.lines()) kinds.push_back(line.substr(9, line.find('"', 9) - 9));
  EXPECT_EQ(kinds, (std::vector<std::string>{"task_queued", "task_queued", "task_started", "queue_paused",
                                             "task_completed", "queue_resumed", "task_started", "task_completed",
                                             "queue_drained"}));
}

TEST(Orchestrator, ACancelledTaskStaysCancelledAndOthersRun) {
  Queue queue;
  const auto a = queue.add("a");
  const auto b = queue.add("b");
  EXPECT_EQ(queue.orchestrator->cancel_task(a.substr(0, 8)).error(), "task not found: " + a.substr(0, 8));
  auto run = queue.start();
  ASSERT_TRUE(queue.executor->wait_started("a"));
  ASSERT_TRUE(queue.orchestrator->cancel_task(a));
  queue.executor->release("b");
  run.get();
  EXPECT_EQ(queue.status(a), TaskStatus::cancelled);
  EXPECT_EQ(queue.status(b), TaskStatus::completed);
  for (const auto& line : queue.events.lines()) {
    EXPECT_EQ(line.find(R"("task_completed","task_id":")" + a), std::string::npos);
    EXPECT_EQ(line.find(R"("task_failed","task_id":")" + a), std::string::npos);
  }
  EXPECT_EQ(queue.orchestrator->cancel_task(a).error(), "cannot cancel task in Cancelled status");
  EXPECT_EQ(queue.orchestrator->cancel_task(b).error(), "cannot cancel task in Completed status");
}

TEST(Orchestrator, CancellingTheQueueStopsRunningWorkAndLeavesPendingTasks) {
  Queue queue;
  const auto a = queue.add("a");
  const auto b = queue.add("b");
  auto run = queue.start();
  ASSERT_TRUE(queue.executor->wait_started("a"));
  queue.orchestrator->cancel();
  run.get();
  // The interrupted task waits for the next start, not counted as a failure.
  EXPECT_EQ(queue.status(a), TaskStatus::pending);
  EXPECT_EQ(queue.status(b), TaskStatus::pending);
  EXPECT_EQ(queue.events.lines().back().find("queue_drained"), std::string::npos);

  queue.orchestrator->clear_cancel();
  queue.executor->release("a");
  queue.executor->release("b");
  queue.start().get();
  EXPECT_EQ(queue.status(a), TaskStatus::completed);
  EXPECT_EQ(queue.status(b), TaskStatus::completed);
}

TEST(Orchestrator, AJobThatDiesIsRecordedFailedSoTheQueueDrains) {
  QueueConfig config;
  config.max_retries = 3;
  Queue queue(config);
  queue.executor->release("throw");
  const auto id = queue.add("throw");
  queue.start().get();
  EXPECT_EQ(queue.status(id), TaskStatus::failed);
  EXPECT_EQ(queue.executor->started().size(), 1u);
  EXPECT_EQ(queue.events.lines().back(), R"({"type":"queue_drained"})");
}

TEST(Orchestrator, AnEmptyQueueDrainsAndSavesAnEmptyList) {
  TempFolder folder;
  QueueConfig config;
  config.persistence_dir = folder.path();
  Queue queue(config);
  queue.start().get();
  EXPECT_EQ(queue.events.lines(), (std::vector<std::string>{R"({"type":"queue_drained"})"}));
  EXPECT_EQ(testing::read_file(folder.path() / "queue.json"), "[]");
}

TEST(Orchestrator, ARunStartsFromTheSavedListWithCancelledTasksKept) {
  TempFolder folder;
  QueueConfig config;
  config.persistence_dir = folder.path();
  std::string kept, cancelled;
  {
    Queue first(config);
    kept = first.add("kept");
    cancelled = first.add("dropped");
    ASSERT_TRUE(first.orchestrator->cancel_task(cancelled));
  }
  // A crash mid-run: the saved list says running.
  auto saved = store::load(folder.path());
  saved[0].status = TaskStatus::running;
  ASSERT_TRUE(store::save(folder.path(), saved));

  Queue second(config);
  second.orchestrator->load_from_disk();
  EXPECT_EQ(second.status(kept), TaskStatus::pending);
  EXPECT_EQ(second.status(cancelled), TaskStatus::cancelled);
  second.executor->release("kept");
  second.start().get();
  EXPECT_EQ(second.status(kept), TaskStatus::completed);
  EXPECT_EQ(second.executor->started(), std::vector<std::string>{"kept"});
  kestrune::runtime::wait_idle();
  EXPECT_NE(testing::read_file(folder.path() / "activity.jsonl").find(R"({"type":"task_completed","task_id":")" + kept),
            std::string::npos);
}

}  // namespace
}  // namespace task_queue
