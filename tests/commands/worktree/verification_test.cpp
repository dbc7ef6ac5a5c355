// Verification on tiny projects of each framework, one passing and one failing test run each.
#include <gtest/gtest.h>

#include <fstream>

#include "base/utf8.h"
#include "commands/worktree/verification.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::worktree {
namespace {

namespace fs = std::filesystem;

class Verification : public ::testing::Test {
 protected:
  testing::TempFolder root;
  testing::ScopedEnv env;

  void SetUp() override {
    // Debian's python3 carries pytest; the "python" first on PATH here may not.
    const auto bin = root.path() / "bin";
    fs::create_directories(bin);
    fs::create_symlink("/usr/bin/python3", bin / "python");
    env.set("PATH", bin.string() + ":" + base::utf8_env("PATH").value_or("/usr/bin:/bin"));
  }
  fs::path project(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    const auto dir = root.path() / name;
    for (const auto& [file, text] : files) {
      fs::create_directories((dir / file).parent_path());
      std::ofstream(dir / file) << text;
    }
    return dir;
  }
  VerificationResult verify(const fs::path& dir) { return verify_worktree(dir.string(), nullptr, "a", "g", 1, {}); }
};

TEST_F(Verification, DetectionOrderAndNoFramework) {
  EXPECT_EQ(detect_test_framework(project("both", {{"Cargo.toml", ""}, {"package.json", "{}"}}).string()),
            TestFramework::Cargo);
  EXPECT_EQ(detect_test_framework(project("py", {{"setup.py", ""}}).string()), TestFramework::Pytest);
  auto none = verify(project("none", {{"README.md", "x"}}));
  EXPECT_TRUE(none.passed);
  EXPECT_EQ(none.output, "No test framework detected — verification skipped");
  EXPECT_FALSE(none.framework);
  EXPECT_EQ(none.duration_ms, 0U);
}

TEST_F(Verification, EachFrameworkPassingAndFailing) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    bool passed;
    std::uint32_t tests_passed;
    std::uint32_t tests_failed;
    std::vector<std::string> failures;
  };
  const std::string cargo_toml = "[package]\nname = \"fixture\"\nversion = \"0.1.0\"\nedition = \"2021\"\n";
  const std::string go_mod = "module fixture\n\ngo 1.19\n";
  const std::vector<Case> cases = {
      {"cargo-ok", {{"Cargo.toml", cargo_toml}, {"src/lib.rs", "#[test]\nfn adds() { assert_eq!(1 + 1, 2); }\n"}},
       true, 1, 0, {}},
      {"cargo-bad",
       {{"Cargo.toml", cargo_toml},
        {"src/lib.rs", "#[test]\nfn adds() { assert_eq!(1 + 1, 2); }\n#[test]\nfn breaks() { assert_eq!(1, 2); }\n"}},
       false, 1, 1, {"breaks"}},
      {"go-ok", {{"go.mod", go_mod}, {"a_test.go", "package fixture\nimport \"testing\"\nfunc TestA(t *testing.T) {}\n"}},
       true, 1, 0, {}},
      {"go-bad",
       {{"go.mod", go_mod},
        {"a_test.go", "package fixture\nimport \"testing\"\nfunc TestA(t *testing.T) {}\n"
                      "func TestB(t *testing.T) { t.Fatal(\"no\") }\n"}},
       false, 1, 1, {"TestB"}},
      {"npm-ok", {{"package.json", R"({"scripts":{"test":"node test.js"}})"}, {"test.js", "console.log('  2 passing')\n"}},
       true, 2, 0, {}},
      {"npm-bad",
       {{"package.json", R"({"scripts":{"test":"node test.js"}})"},
        {"test.js", "console.log('  1 passing\\n  1 failing'); process.exit(1)\n"}},
       false, 1, 1, {}},
      {"py-ok", {{"pyproject.toml", ""}, {"test_a.py", "def test_a():\n    assert 1 == 1\n"}}, true, 1, 0, {}},
      {"py-bad",
       {{"pyproject.toml", ""}, {"test_a.py", "def test_a():\n    assert 1 == 1\n\ndef test_b():\n    assert 1 == 2\n"}},
       false, 1, 1, {"test_a.py::test_b - assert 1 == 2"}},
  };
  for (const auto& c : cases) {
    auto result = verify(project(c.name, c.files));
    EXPECT_EQ(result.passed, c.passed) << c.name << "\n" << result.output;
    EXPECT_EQ(result.tests_passed, c.tests_passed) << c.name << "\n" << result.output;
    EXPECT_EQ(result.tests_failed, c.tests_failed) << c.name << "\n" << result.output;
    EXPECT_EQ(result.failures, c.failures) << c.name << "\n" << result.output;
    EXPECT_TRUE(result.framework) << c.name;
  }
}

// A test tool that is missing gives a reason and no verdict, so no "fix the code" pass follows;
// pytest runs under the first interpreter that can import it.
TEST_F(Verification, MissingTestToolsAreReasonsNotFailures) {
  const auto fake = root.path() / "fake-bin";
  fs::create_directories(fake);
  const auto script = [&](const std::string& name, const std::string& text) {
    std::ofstream(fake / name) << "#!/bin/sh\n" << text;
    fs::permissions(fake / name, fs::perms::owner_all);
  };
  const std::string system_path = base::utf8_env("PATH").value_or("/usr/bin:/bin");
  const auto py_project = [&](const std::string& name) {
    return project(name, {{"pyproject.toml", ""}, {"test_a.py", "def test_a():\n    assert 1 == 1\n"}});
  };

  // python3 without pytest before a python with it: python runs the tests.
  script("python3", "exit 1\n");
  fs::create_symlink("/usr/bin/python3", fake / "python");
  env.set("PATH", fake.string() + ":" + system_path);
  auto second = verify(py_project("py-second"));
  EXPECT_TRUE(second.passed) << second.output;
  EXPECT_FALSE(second.not_run);
  EXPECT_EQ(second.tests_passed, 1U);

  // Neither interpreter has pytest; then no test tool at all.
  fs::remove(fake / "python");
  script("python", "exit 1\n");
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string path;
    std::string framework;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"py-none", {{"setup.py", ""}}, fake.string() + ":" + system_path, "pytest",
       "pytest is not installed (neither python3 nor python can import it)"},
      {"py-empty", {{"setup.py", ""}}, (root.path() / "empty-bin").string(), "pytest",
       "pytest is not installed (neither python3 nor python can import it)"},
      {"go-missing", {{"go.mod", "module x\n"}}, (root.path() / "empty-bin").string(), "go", "go is not installed"},
      {"cargo-missing", {{"Cargo.toml", ""}}, (root.path() / "empty-bin").string(), "cargo", "cargo is not installed"},
      {"npm-missing", {{"package.json", "{}"}}, (root.path() / "empty-bin").string(), "npm", "npm is not installed"},
  };
  for (const auto& c : cases) {
    env.set("PATH", c.path);
    auto result = verify(project(c.name, c.files));
    EXPECT_FALSE(result.passed) << c.name;
    EXPECT_EQ(result.framework, c.framework) << c.name;
    EXPECT_EQ(result.not_run, c.reason) << c.name;
    EXPECT_EQ(result.output, "Failed to execute test command: " + c.reason) << c.name;
    EXPECT_EQ(result.tests_failed, 0U) << c.name;
  }
}

}  // namespace
}  // namespace kestrune::commands::worktree
