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

TEST_F(Verification, AProgramThatCannotStartFailsTheVerification) {
  env.set("PATH", (root.path() / "empty-bin").string());
  auto result = verify(project("go-missing", {{"go.mod", "module x\n"}}));
  EXPECT_FALSE(result.passed);
  EXPECT_EQ(result.framework, "go");
  EXPECT_TRUE(result.output.starts_with("Failed to execute test command: ")) << result.output;
}

}  // namespace
}  // namespace kestrune::commands::worktree
