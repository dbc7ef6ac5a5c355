// The lint action: detection, the reports, and the real tools on tiny projects (npx finds them
// in the project's node_modules, a link to tests/lint-tools, so nothing is downloaded).
#include <gtest/gtest.h>

#include "commands/hooks/lint_checks.h"
#include "support/temp_folder.h"

namespace kestrune::commands::hooks {
namespace {
namespace fs = std::filesystem;

std::string numbered_lines(int count, std::string_view text) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += std::string(text) + std::to_string(i) + "\n";
  return out;
}

TEST(DetectLinter, TakesTheFirstFileOfTheTable) {
  struct Case {
    std::vector<std::string> files;
    std::string linter;
  };
  const std::vector<Case> cases = {
      {{"Cargo.toml", "biome.json"}, "biome"}, {{"tsconfig.json"}, "tsc"},
      {{"tsconfig.json", "eslint.config.mjs"}, "eslint"}, {{"Cargo.toml", "tsconfig.json"}, "cargo"},
      {{"README.md"}, "none"},
  };
  for (const auto& c : cases) {
    testing::TempFolder temp;
    for (const auto& file : c.files) temp.write(file, "{}");
    EXPECT_EQ(detect_linter(temp.str()), c.linter);
  }
}

TEST(LintReports, CountCutAndChooseTheirStream) {
  const std::string tsc = format_tsc_report(numbered_lines(25, "a.ts(1,1): error TS1: x"));
  EXPECT_TRUE(tsc.starts_with("[TypeScript: 25 error(s)]\na.ts(1,1): error TS1: x1\n"));
  EXPECT_TRUE(tsc.ends_with("x20\n... and 5 more")) << tsc;
  EXPECT_EQ(format_tsc_report(""), "");
  const std::string cargo = format_cargo_report("warning: w\n" + numbered_lines(30, "error[E0308]: mismatched "));
  EXPECT_TRUE(cargo.starts_with("[cargo check: 20 error(s)]\nerror[E0308]: mismatched 1\n"));
  EXPECT_TRUE(cargo.ends_with("mismatched 20")) << cargo;
  EXPECT_EQ(format_cargo_report("warning: unused\nwarning: more\n"), "");
  EXPECT_EQ(format_lint_output("eslint", "", "a.js: bad\n"), "[eslint lint errors]\na.js: bad");
  EXPECT_EQ(format_lint_output("eslint", " \n\n", "ignored"), "");
  const std::string long_report = format_lint_output("biome", numbered_lines(30, std::string(100, 'x')), "");
  EXPECT_EQ(long_report.size(), 1516u);
  EXPECT_TRUE(long_report.ends_with("\n... (truncated)"));
}

// Makes the folder's node_modules the repository's lint tools.
void link_lint_tools(const testing::TempFolder& temp) {
  fs::create_directory_symlink(KESTRUNE_LINT_TOOLS, temp.path() / "node_modules");
}

HookOutcome lint(const std::string& folder, std::optional<std::string> linter = std::nullopt) {
  const AgentHook hook{"lint", true, HookTrigger::tool_completed, LintAction{linter, std::nullopt}, std::nullopt};
  return run_lint_action(hook, LintAction{linter, std::nullopt}, "tool_completed", folder);
}

TEST(LintAction, CleanWithoutAToolToRun) {
  testing::TempFolder temp;
  temp.write("bad.rs", "fn main() { let x: i32 = \"s\"; }");
  for (auto linter : {std::optional<std::string>{}, std::optional<std::string>{"ESLint"}}) {
    auto outcome = lint(temp.str(), linter);
    EXPECT_EQ(outcome.result.output, "Lint clean");
    EXPECT_TRUE(outcome.result.success);
    EXPECT_EQ(outcome.result.action_type, "lint");
    EXPECT_FALSE(outcome.feedback);
  }
}

TEST(LintAction, TypeScriptErrorsAreReported) {
  testing::TempFolder temp;
  link_lint_tools(temp);
  temp.write("tsconfig.json", R"({"compilerOptions":{"strict":true,"noEmit":true},"files":["a.ts"]})");
  temp.write("a.ts", "const n: number = \"text\";\n");
  auto outcome = lint(temp.str());
  ASSERT_TRUE(outcome.result.output->starts_with("[TypeScript: 1 error(s)]\na.ts(1,7): error TS2322"))
      << *outcome.result.output;
  EXPECT_FALSE(outcome.result.success);
  EXPECT_EQ(outcome.feedback, outcome.result.output);
  temp.write("a.ts", "const n: number = 1;\nexport { n };\n");
  EXPECT_EQ(lint(temp.str()).result.output, "Lint clean");
}

TEST(LintAction, EslintAndBiomeComplaints) {
  testing::TempFolder temp;
  link_lint_tools(temp);
  temp.write("eslint.config.mjs", "export default [{ files: ['**/*.js'], rules: { 'no-unused-vars': 'error' } }];\n");
  temp.write("a.js", "const unused = 1;\n");
  auto eslint = lint(temp.str());
  EXPECT_TRUE(eslint.result.output->starts_with("[eslint lint errors]\n")) << *eslint.result.output;
  EXPECT_NE(eslint.result.output->find("no-unused-vars"), std::string::npos);
  temp.write("biome.json", R"({"files":{"include":["a.js"]}})");
  temp.write("a.js", "debugger;\n");
  auto biome = lint(temp.str());
  EXPECT_TRUE(biome.result.output->starts_with("[biome lint errors]\n")) << *biome.result.output;
  EXPECT_FALSE(biome.result.success);
}

TEST(LintAction, CargoCheckErrors) {
  testing::TempFolder temp;
  temp.write("Cargo.toml", "[package]\nname = \"fixture\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
  temp.write("src/main.rs", "fn main() { let x: i32 = \"s\"; }\n");
  auto outcome = lint(temp.str());
  EXPECT_TRUE(outcome.result.output->starts_with("[cargo check: ")) << *outcome.result.output;
  EXPECT_NE(outcome.result.output->find("E0308"), std::string::npos) << *outcome.result.output;
}

}  // namespace
}  // namespace kestrune::commands::hooks
