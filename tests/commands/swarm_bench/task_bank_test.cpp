// The task bank: the catalogue, the embedded Go files graded by the real Go test runner, task
// detail, custom tasks on disk and the data folder's paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include "commands/swarm_bench/bench_paths.h"
#include "commands/swarm_bench/task_bank.h"
#include "process/child_process.h"

namespace kestrune::commands::swarm_bench {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// HOME for the length of one test, then back to what it was.
class HomeOverride {
 public:
  explicit HomeOverride(const char* value) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    if (value) {
      ::setenv("HOME", value, 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  ~HomeOverride() {
    if (old_) {
      ::setenv("HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> old_;
};

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("swarm-bench-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    home_.emplace(root_.c_str());
  }
  void TearDown() override {
    home_.reset();
    fs::remove_all(root_);
  }
  fs::path custom(std::string_view id) const { return root_ / ".kestruneapp" / "benchmark-tasks" / "custom" / id; }

  fs::path root_;
  std::optional<HomeOverride> home_;
};

// The number of test functions each task's test file declares.
const std::map<std::string, int> kTestCounts = {
    {"lru-cache", 7},        {"min-heap", 8},         {"trie", 7},
    {"linked-list", 8},      {"stack-queue", 8},      {"merge-sort", 11},
    {"dijkstra", 7},         {"binary-search", 9},    {"topological-sort", 8},
    {"knapsack", 10},        {"bounded-channel", 8},  {"worker-pool", 8},
    {"rate-limiter", 8},     {"rwlock", 8},           {"pipeline", 10},
    {"json-parser", 12},     {"regex-matcher", 9},    {"string-calculator", 13},
    {"url-parser", 12},      {"markdown-bold-italic", 12}, {"key-value-store", 10},
    {"bloom-filter", 7},     {"ring-buffer", 8},      {"lsm-memtable", 12},
    {"consistent-hash", 9},  {"b-tree", 21},          {"skip-list", 16},
    {"aho-corasick", 19},    {"mvcc-store", 18},      {"rope", 31},
};

int count_tests(std::string_view text) {
  int n = 0;
  for (std::size_t at = 0; (at = text.find("\nfunc Test", at)) != std::string_view::npos; ++at) ++n;
  return n;
}

TEST(TaskBank, CatalogueOrderCountsAndPaths) {
  const auto tasks = builtin_bench_tasks();
  ASSERT_EQ(tasks.size(), 30U);
  EXPECT_EQ(tasks.front().id, "lru-cache");
  EXPECT_EQ(tasks[19].id, "markdown-bold-italic");
  EXPECT_EQ(tasks.back().id, "rope");
  std::map<TaskCategory, int> categories;
  std::map<TaskDifficulty, int> difficulties;
  for (const BenchTask& task : tasks) {
    ++categories[task.category];
    ++difficulties[task.difficulty];
    EXPECT_EQ(task.template_path, task.id + "/template.go");
    EXPECT_EQ(task.test_path, task.id + "/solution_test.go");
    auto files = builtin_bench_files(task.id);
    ASSERT_TRUE(files) << task.id;
    const std::string package = "package " + task.go_module + "\n";
    EXPECT_TRUE(files->template_go.starts_with(package)) << task.id;
    EXPECT_TRUE(files->test_go.starts_with(package)) << task.id;
    EXPECT_EQ(files->go_mod, "module " + task.go_module + "\n\ngo 1.21\n");
    EXPECT_NE(files->template_go.find("panic(\"not implemented\")"), std::string::npos) << task.id;
    EXPECT_EQ(count_tests(files->test_go), kTestCounts.at(task.id)) << task.id;
  }
  EXPECT_EQ(categories[TaskCategory::data_structures], 7);
  EXPECT_EQ(categories[TaskCategory::algorithms], 6);
  EXPECT_EQ(categories[TaskCategory::concurrency], 6);
  EXPECT_EQ(categories[TaskCategory::string_processing], 6);
  EXPECT_EQ(categories[TaskCategory::systems], 5);
  EXPECT_EQ(difficulties[TaskDifficulty::easy], 7);
  EXPECT_EQ(difficulties[TaskDifficulty::medium], 13);
  EXPECT_EQ(difficulties[TaskDifficulty::hard], 10);

  // Every call is a private copy.
  auto mine = builtin_bench_tasks();
  mine[0].id = "changed";
  EXPECT_EQ(builtin_bench_tasks()[0].id, "lru-cache");
}

TEST(TaskBank, FilesAndDetailByExactId) {
  for (std::string_view id : {"LRU-cache", "", " lru-cache", "lru-cache/"}) {
    EXPECT_FALSE(builtin_bench_files(id)) << id;
  }
  auto detail = bench_task_detail("markdown-bold-italic");
  ASSERT_TRUE(detail) << detail.error();
  EXPECT_EQ(detail->go_module, "markdown");
  EXPECT_EQ(detail->go_mod_content, "module markdown\n\ngo 1.21\n");
  const std::string text = records::to_text(*detail);
  EXPECT_TRUE(text.starts_with(R"({"id":"markdown-bold-italic","name":"Markdown Bold/Italic",)"
                               R"("category":"string-processing","difficulty":"easy","description":)"))
      << text;
  EXPECT_NE(text.find(R"("templatePath":"markdown-bold-italic/template.go","testPath":)"
                      R"("markdown-bold-italic/solution_test.go","goModule":"markdown","templateContent":)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("goModContent":"module markdown\n\ngo 1.21\n"})"), std::string::npos);
  EXPECT_EQ(bench_task_detail("nope").error(), "Task nope not found");
}

TEST(TaskBank, CategoryDifficultyAndPayloadDecoding) {
  EXPECT_EQ(records::from_text<TaskDifficulty>(R"("easy")").value(), TaskDifficulty::easy);
  EXPECT_EQ(records::from_text<TaskCategory>(R"("string-processing")").value(), TaskCategory::string_processing);
  for (std::string_view bad : {R"("Easy")", R"("extreme")"}) {
    auto decoded = records::from_text<TaskDifficulty>(bad);
    ASSERT_FALSE(decoded) << bad;
    EXPECT_NE(decoded.error().find("`easy`"), std::string::npos) << decoded.error();
  }
  EXPECT_FALSE(records::from_text<TaskCategory>(R"("data_structures")"));

  const std::string full = R"({"id":"x","name":"X","category":"systems","difficulty":"hard","description":"d",)"
                           R"("goModule":"x","templateContent":"t","testContent":"s"})";
  auto payload = records::from_text<TaskSavePayload>(full);
  ASSERT_TRUE(payload) << payload.error();
  EXPECT_EQ(payload->category, TaskCategory::systems);
  auto as_array = records::from_text<TaskSavePayload>(R"(["x","X","systems","hard","d","x","t","s"])");
  ASSERT_TRUE(as_array) << as_array.error();
  EXPECT_EQ(as_array->test_content, "s");
  for (std::string_view key : {"id", "goModule", "testContent"}) {
    nlohmann::json json = nlohmann::json::parse(full);
    json.erase(std::string(key));
    auto missing = records::from_json<TaskSavePayload>(json);
    ASSERT_FALSE(missing) << key;
    EXPECT_NE(missing.error().find("`" + std::string(key) + "`"), std::string::npos) << missing.error();
  }
}

TaskSavePayload payload(std::string id) {
  return TaskSavePayload{.id = std::move(id),
                         .name = "Mine",
                         .category = TaskCategory::algorithms,
                         .difficulty = TaskDifficulty::medium,
                         .description = "d",
                         .go_module = "mine",
                         .template_content = "package mine\n",
                         .test_content = "package mine\n// tests\n"};
}

TEST_F(TempHome, SaveReplacesAndDeleteRemovesCustomTasks) {
  auto saved = save_custom_task(payload("my-task"));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_file(custom("my-task") / "template.go"), "package mine\n");
  EXPECT_EQ(read_file(custom("my-task") / "solution_test.go"), "package mine\n// tests\n");
  EXPECT_EQ(read_file(custom("my-task") / "go.mod"), "module mine\n\ngo 1.21\n");

  TaskSavePayload again = payload("my-task");
  again.template_content = "package mine\n// second\n";
  again.go_module = "other";
  saved = save_custom_task(again);
  ASSERT_TRUE(saved);
  EXPECT_EQ(records::to_text(*saved),
            R"({"id":"my-task","name":"Mine","category":"algorithms","difficulty":"medium","description":"d",)"
            R"("templatePath":"","testPath":"","goModule":"other"})");
  EXPECT_EQ(read_file(custom("my-task") / "template.go"), "package mine\n// second\n");
  EXPECT_EQ(read_file(custom("my-task") / "go.mod"), "module other\n\ngo 1.21\n");

  // Saved tasks stay out of the catalogue and its lookup.
  EXPECT_EQ(builtin_bench_tasks().size(), 30U);
  EXPECT_EQ(bench_task_detail("my-task").error(), "Task my-task not found");

  ASSERT_TRUE(delete_custom_task("my-task"));
  EXPECT_FALSE(fs::exists(custom("my-task")));
  EXPECT_TRUE(delete_custom_task("never-saved"));
  EXPECT_TRUE(delete_custom_task("my-task"));
}

TEST_F(TempHome, IdsThatAreNoPlainNameTouchNothing) {
  fs::create_directories(custom("keep"));
  write_file(custom("keep") / "go.mod", "kept");
  write_file(root_ / "outside", "kept");
  const std::string_view ids[] = {"", ".", "..", "../outside", "a/b", "keep/..", "a\\b", std::string_view("a\0b", 3)};
  for (std::string_view id : ids) {
    auto saved = save_custom_task(payload(std::string(id)));
    ASSERT_FALSE(saved) << id;
    EXPECT_TRUE(saved.error().starts_with("Invalid task id (not a plain folder name): ")) << saved.error();
    EXPECT_FALSE(delete_custom_task(id)) << id;
  }
  EXPECT_FALSE(delete_custom_task("../../outside"));
  EXPECT_EQ(read_file(custom("keep") / "go.mod"), "kept");
  EXPECT_EQ(read_file(root_ / "outside"), "kept");
  EXPECT_FALSE(fs::exists(custom("") / "go.mod"));
}

TEST_F(TempHome, SaveFailuresNameTheStep) {
  // A file where the task's folder should go.
  fs::create_directories(custom(""));
  write_file(custom("blocked"), "");
  auto saved = save_custom_task(payload("blocked"));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Failed to create task dir: ")) << saved.error();

  fs::create_directories(custom("half") / "solution_test.go");
  saved = save_custom_task(payload("half"));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Failed to write solution_test.go: ")) << saved.error();
  // The step before it stays written.
  EXPECT_EQ(read_file(custom("half") / "template.go"), "package mine\n");
}

TEST(BenchPaths, HomeFolderAndRefusals) {
  {
    HomeOverride home("/home/someone");
    EXPECT_EQ(bench_data_dir().value(), fs::path("/home/someone/.kestruneapp"));
    EXPECT_EQ(benchmarks_dir().value(), fs::path("/home/someone/.kestruneapp/benchmarks"));
    EXPECT_EQ(model_ratings_path().value(), fs::path("/home/someone/.kestruneapp/model-ratings.json"));
    EXPECT_EQ(custom_tasks_dir().value(), fs::path("/home/someone/.kestruneapp/benchmark-tasks/custom"));
    EXPECT_EQ(benchmark_workspace_dir("run", "team", "task").value(),
              fs::path("/home/someone/.kestruneapp/benchmarks/run/team/task"));
  }
  // Neither a relative folder nor the shared /tmp: without a home there is no data folder.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    HomeOverride home(value);
    ::setenv("TMPDIR", "/tmp", 1);
    for (const auto& path : {bench_data_dir(), benchmarks_dir(), model_ratings_path(), custom_tasks_dir(),
                             benchmark_workspace_dir("r", "t", "k")}) {
      ASSERT_FALSE(path);
      EXPECT_EQ(path.error(), "HOME is not set: the benchmark data folder lies in the home folder");
    }
    EXPECT_FALSE(save_custom_task(payload("x")));
    EXPECT_FALSE(delete_custom_task("x"));
  }
}

// Runs `go test` on one task folder made of the task's test file and the given source.
process::RunResult go_test(const fs::path& folder, const BenchTask& task, const BenchTaskFiles& files,
                           const std::string& source) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  write_file(folder / "go.mod", files.go_mod);
  write_file(folder / "solution_test.go", files.test_go);
  write_file(folder / "solution.go", source);
  process::RunOptions options;
  options.working_dir = folder.string();
  options.env = {{"GOFLAGS", "-mod=mod"}, {"GOPROXY", "off"}, {"GOTOOLCHAIN", "local"}};
  options.timeout = std::chrono::minutes(3);
  const std::vector<std::string> args = {"test", "-timeout", "30s", "./..."};
  auto result = process::run("go", args, options);
  EXPECT_TRUE(result) << task.id << ": " << (result ? "" : result.error());
  return result ? *result : process::RunResult{};
}

TEST(TaskBank, SkeletonsFailAndReferenceSolutionsPass) {
  const fs::path root = fs::temp_directory_path() / ("swarm-go-" + std::to_string(::getpid()));
  const auto tasks = builtin_bench_tasks();
  std::vector<std::future<std::string>> checks;
  // A few tasks at a time: each go test compiles its own test binary.
  constexpr std::size_t kParallel = 3;
  std::vector<std::string> failures;
  for (std::size_t start = 0; start < tasks.size(); start += kParallel) {
    for (std::size_t i = start; i < std::min(start + kParallel, tasks.size()); ++i) {
      checks.push_back(std::async(std::launch::async, [&root, task = tasks[i]] {
        const auto files = builtin_bench_files(task.id).value();
        std::string problems;
        const auto skeleton = go_test(root / (task.id + "-skeleton"), task, files, files.template_go);
        if (skeleton.succeeded()) problems += task.id + ": the skeleton passes its tests\n";
        // A skeleton fails its tests by panicking, not by failing to build.
        if (skeleton.out.bytes.find("[build failed]") != std::string::npos ||
            skeleton.out.bytes.find("[setup failed]") != std::string::npos) {
          problems += task.id + ": the skeleton does not build:\n" + skeleton.out.bytes + skeleton.err.bytes;
        }
        const std::string solution = read_file(fs::path(KESTRUNE_BENCH_SOLUTIONS) / task.id / "solution.go");
        const auto solved = go_test(root / (task.id + "-solution"), task, files, solution);
        if (solution.empty() || !solved.succeeded()) {
          problems += task.id + ": the reference solution fails:\n" + solved.out.bytes + solved.err.bytes;
        }
        return problems;
      }));
    }
    for (auto& check : checks) {
      if (std::string problems = check.get(); !problems.empty()) failures.push_back(std::move(problems));
    }
    checks.clear();
  }
  fs::remove_all(root);
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace kestrune::commands::swarm_bench
