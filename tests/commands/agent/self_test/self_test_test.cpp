// test_agent_tools through the headless shell: six results in order on a temporary folder, the
// file read by what the folder holds, and a machine whose Python does not answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/account_shell.h"

namespace kestrune::commands::agent::self_test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class SelfTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app_ = new kestrune::testing::AccountShell(kestrune::testing::make_account_shell()); }
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kestrune-self-test-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    ::unsetenv("TOOL_PYTHON_PATH");
  }
  json run() {
    auto reply = app_->invoke("test_agent_tools", {{"sandboxPath", folder_.string()}});
    EXPECT_TRUE(reply.ok) << reply.json;
    return json::parse(reply.json);
  }
  void write(const char* name, const std::string& text) { std::ofstream(folder_ / name) << text; }

  fs::path folder_;
  static inline kestrune::testing::AccountShell* app_ = nullptr;
};

TEST_F(SelfTest, SixResultsInOrderAndNoTemporaryFileLeft) {
  write("package.json", R"({"name":"p"})");
  write("Cargo.toml", "[package]");
  write("main.js", "export function f() {}\n");
  auto results = run();
  ASSERT_TRUE(results.is_array());
  ASSERT_EQ(results.size(), 6U);
  const char* names[] = {"list_directory", "read_file", "write_file", "search_code", "execute_command", "execute_code"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(results[i]["name"], names[i]);
    EXPECT_TRUE(results[i]["durationMs"].is_number_unsigned());
    EXPECT_EQ(results[i].size(), 4U);
  }
  EXPECT_EQ(results[0]["message"], "Listed 3 entries in project root");
  EXPECT_EQ(results[1]["message"], "Read package.json (12 bytes)");
  EXPECT_EQ(results[2]["message"], "Write + cleanup succeeded");
  EXPECT_TRUE(results[3]["success"]);
  EXPECT_TRUE(results[3]["message"].get<std::string>().starts_with("Found ")) << results[3];
  EXPECT_EQ(results[4]["message"], "echo returned: tool_test_ok");
  EXPECT_EQ(results[5]["message"], "Python returned: tool_test_ok");
  EXPECT_FALSE(fs::exists(folder_ / ".kestrune-tool-test-tmp"));
}

TEST_F(SelfTest, TheFileReadFollowsWhatTheFolderHolds) {
  write("Cargo.toml", "[package]");
  EXPECT_EQ(run()[1]["message"], "Read Cargo.toml (9 bytes)");
  fs::remove(folder_ / "Cargo.toml");
  auto missing = run()[1];
  EXPECT_FALSE(missing["success"]);
  EXPECT_FALSE(missing["message"].get<std::string>().empty());
  write("package.json", std::string(5000, ' '));
  auto large = run()[1];
  EXPECT_FALSE(large["success"]);
}

TEST_F(SelfTest, APythonThatFailsFailsOnlyItsOwnTest) {
  ::setenv("TOOL_PYTHON_PATH", "/bin/false", 1);
  write("README.md", "hi");
  auto results = run();
  ASSERT_EQ(results.size(), 6U);
  EXPECT_FALSE(results[5]["success"]);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(results[i]["success"]) << results[i];
}

TEST_F(SelfTest, AnUnresolvableFolderFailsTheCommand) {
  auto reply = app_->invoke("test_agent_tools", {{"sandboxPath", "   "}});
  EXPECT_FALSE(reply.ok);
  EXPECT_TRUE(json::parse(reply.json).get<std::string>().starts_with("Invalid path: ")) << reply.json;
}

}  // namespace
}  // namespace kestrune::commands::agent::self_test
