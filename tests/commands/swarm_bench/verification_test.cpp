// An attempt's verification on real Go workspaces: the files laid out, the tests' verdict and
// output, and the environment the test run gets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/swarm_bench/verification.h"
#include "process/confinement.h"
#include "support/fake_home.h"

namespace kestrune::commands::swarm_bench {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Workspace : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("swarm-verify-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(Workspace, SkeletonFailsAndSolutionPassesWithTheirOutput) {
  const auto files = builtin_bench_files("merge-sort").value();
  const fs::path workspace = root_ / "run" / "team" / "merge-sort";
  ASSERT_TRUE(lay_out_task_files(workspace, files));
  EXPECT_EQ(read_file(workspace / "go.mod"), "module mergesort\n\ngo 1.21\n");
  EXPECT_EQ(read_file(workspace / "template.go"), files.template_go);

  const TestOutcome skeleton = run_go_tests(workspace);
  EXPECT_FALSE(skeleton.passed);
  EXPECT_NE(skeleton.output.find("not implemented"), std::string::npos) << skeleton.output;

  // A model's solution replaces the skeleton; a later lay-out rewrites only the three files.
  std::ofstream(workspace / "template.go", std::ios::trunc)
      << read_file(fs::path(KESTRUNE_BENCH_SOLUTIONS) / "merge-sort" / "solution.go");
  const TestOutcome solved = run_go_tests(workspace);
  EXPECT_TRUE(solved.passed) << solved.output;
  EXPECT_NE(solved.output.find("--- PASS: TestLargeArray"), std::string::npos) << solved.output;
  EXPECT_FALSE(solved.output.ends_with("\n"));
  std::ofstream(workspace / "notes.txt") << "kept";
  ASSERT_TRUE(lay_out_task_files(workspace, files));
  EXPECT_EQ(read_file(workspace / "notes.txt"), "kept");
  EXPECT_EQ(read_file(workspace / "template.go"), files.template_go);
}

TEST_F(Workspace, LayOutFailuresNameTheirStep) {
  fs::create_directories(root_);
  std::ofstream(root_ / "file") << "";
  auto blocked = lay_out_task_files(root_ / "file" / "ws", {"a", "b", "c"});
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("Failed to create workspace dir: ")) << blocked.error();
  fs::create_directories(root_ / "ws" / "solution_test.go");
  auto half = lay_out_task_files(root_ / "ws", {"a", "b", "c"});
  ASSERT_FALSE(half);
  EXPECT_TRUE(half.error().starts_with("Failed to write solution_test.go: ")) << half.error();
  EXPECT_FALSE(fs::exists(root_ / "ws" / "go.mod"));
}

TEST_F(Workspace, TestRunSeesNoKeyAndNoProxy) {
  ::setenv("ANTHROPIC_API_KEY", "sk-planted-secret", 1);
  ::setenv("XAI_API_KEY", "xai-planted-secret", 1);
  const BenchTaskFiles files{
      "package probe\n",
      "package probe\n\nimport (\n\t\"os\"\n\t\"testing\"\n)\n\n"
      "func TestEnvironment(t *testing.T) {\n"
      "\tfor _, k := range []string{\"ANTHROPIC_API_KEY\", \"XAI_API_KEY\"} {\n"
      "\t\tif v, ok := os.LookupEnv(k); ok {\n\t\t\tt.Fatalf(\"%s visible: %s\", k, v)\n\t\t}\n\t}\n"
      "\tif os.Getenv(\"GOPROXY\") != \"off\" || os.Getenv(\"GOFLAGS\") != \"-mod=mod\" {\n"
      "\t\tt.Fatalf(\"GOPROXY=%q GOFLAGS=%q\", os.Getenv(\"GOPROXY\"), os.Getenv(\"GOFLAGS\"))\n\t}\n"
      "\tif os.Getenv(\"HOME\") == \"\" {\n\t\tt.Fatal(\"no HOME\")\n\t}\n}\n",
      go_mod_text("probe")};
  ASSERT_TRUE(lay_out_task_files(root_, files));
  const TestOutcome outcome = run_go_tests(root_);
  ::unsetenv("ANTHROPIC_API_KEY");
  ::unsetenv("XAI_API_KEY");
  EXPECT_TRUE(outcome.passed) << outcome.output;
  EXPECT_EQ(outcome.output.find("planted"), std::string::npos);
}

// The tests run the model's code: under bubblewrap HOME is a private one and the user's keys
// are out of reach.
TEST_F(Workspace, TestRunsCannotReadTheUsersKeys) {
  if (!process::confinement_available()) GTEST_SKIP() << "bubblewrap cannot start here: the consent road is tested";
  testing::FakeHomeWithKey home;
  const BenchTaskFiles files{
      "package probe\n",
      "package probe\n\nimport (\n\t\"os\"\n\t\"testing\"\n)\n\n"
      "func TestKey(t *testing.T) {\n"
      "\tif b, err := os.ReadFile(\"" + home.key() + "\"); err == nil {\n\t\tt.Fatalf(\"read %s\", b)\n\t}\n"
      "\tif h := os.Getenv(\"HOME\"); h != \"/tmp/home\" {\n\t\tt.Fatalf(\"HOME=%s\", h)\n\t}\n}\n",
      go_mod_text("probe")};
  ASSERT_TRUE(lay_out_task_files(root_, files));
  const TestOutcome outcome = run_go_tests(root_);
  EXPECT_TRUE(outcome.passed) << outcome.output;
  EXPECT_EQ(outcome.output.find(testing::FakeHomeWithKey::kKeyText), std::string::npos) << outcome.output;
}

TEST_F(Workspace, StopRequestKillsAHungTestRun) {
  const BenchTaskFiles files{"package hang\n",
                             "package hang\n\nimport \"testing\"\n\n"
                             "func TestHang(t *testing.T) { select {} }\n",
                             go_mod_text("hang")};
  ASSERT_TRUE(lay_out_task_files(root_, files));
  std::stop_source stop;
  stop.request_stop();
  const TestOutcome outcome = run_go_tests(root_, stop.get_token());
  EXPECT_FALSE(outcome.passed);
  EXPECT_NE(outcome.output.find("cancelled"), std::string::npos) << outcome.output;
}

}  // namespace
}  // namespace kestrune::commands::swarm_bench
