// The ignore rules checked against git itself, and search results against ripgrep, on one tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "process/child_process.h"
#include "search_fixture.h"
#include "tool_code_search/search_walk.h"

namespace tool_code_search {
namespace {

namespace fs = std::filesystem;

// A run that yields no result is reported as a test failure and gives back an empty string, so the
// caller goes on and its comparison then fails on missing lines instead of touching an absent
// result.
std::string run_in(const fs::path& folder, const std::string& program, std::vector<std::string> args,
                   std::optional<std::string> input = std::nullopt) {
  kestrune::process::RunOptions options;
  options.working_dir = folder.string();
  options.stdin_text = std::move(input);
  // The user's own git and ripgrep settings stay out of the comparison.
  options.env = {{"GIT_CONFIG_GLOBAL", "/dev/null"}, {"GIT_CONFIG_NOSYSTEM", "1"}, {"RIPGREP_CONFIG_PATH", std::nullopt},
                 {"XDG_CONFIG_HOME", (folder / ".no-config").string()}, {"HOME", (folder / ".no-home").string()}};
  auto run = kestrune::process::run(program, args, options);
  EXPECT_TRUE(run) << program;
  return run ? run->out.bytes : std::string();
}

// A set drops order and repeats, so the two sides may walk the tree in different orders. ripgrep,
// asked to search ".", prefixes its paths: "./a.txt:1:1:needle" becomes "a.txt:1:1:needle".
std::set<std::string> lines_of(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.insert(line.starts_with("./") ? line.substr(2) : line);
  return lines;
}

// A repository with nested, negated, anchored and folder-only rules, plus a ".ignore".
void fill_ignore_tree(const SearchFixture& fixture) {
  // Order matters here: the last matching rule wins, so "!keep.log" has to follow "*.log". The
  // leading slash ties "/build/" to the top: build/x.txt is ignored, src/build/y.txt is not, while
  // "tmp/" catches src/tmp/z.txt too.
  fixture.file(".gitignore", "*.log\n/build/\ntmp/\n!keep.log\ndocs/**/draft*\n");
  // A deeper .gitignore outranks the one above it, so src/important.log comes back although the
  // top "*.log" drops it.
  fixture.file("src/.gitignore", "generated.rs\n!important.log\n");
  // Git does not read ".ignore", so the git comparison has to take the vendor files out by hand.
  fixture.file(".ignore", "vendor/\n");
  for (const char* name : {"a.txt", "a.log", "keep.log", "build/x.txt", "src/build/y.txt", "src/main.rs",
                           "src/generated.rs", "src/important.log", "src/tmp/z.txt", "tmp/w.txt", "docs/a/draft1.md",
                           "docs/a/final.md", "vendor/lib.c", "sub/vendor/lib2.c", "sub/deep/deeper/f.txt"})
    fixture.file(name, "needle here\n");
}

TEST(SearchReferences, IgnoreRulesAgreeWithGitCheckIgnore) {
  SearchFixture fixture;
  run_in(fixture.root(), "git", {"init", "-q"});
  fill_ignore_tree(fixture);
  std::set<std::string> walked;
  walk_search_tree(fixture.root(), {.include_hidden = false, .respect_gitignore = true},
                   [&](const std::string& path, bool) {
                     walked.insert(fs::path(path).lexically_relative(fixture.root()).string());
                     return true;
                   });
  // Every non-hidden file, minus what git ignores and what ".ignore" names.
  std::string all;
  std::set<std::string> expected;
  for (const auto& entry : fs::recursive_directory_iterator(fixture.root())) {
    const auto relative = entry.path().lexically_relative(fixture.root()).string();
    // The first search finds hidden names below the top, such as "src/.gitignore"; the prefix test
    // finds those at the top, such as ".git/config".
    if (entry.is_regular_file() && relative.find("/.") == std::string::npos && !relative.starts_with('.')) {
      all += relative + "\n";
      expected.insert(relative);
    }
  }
  // check-ignore echoes the ignored paths as they were fed in, so each answer can be erased from
  // `expected` by its exact text.
  for (const auto& ignored : lines_of(run_in(fixture.root(), "git", {"check-ignore", "--stdin"}, all)))
    expected.erase(ignored);
  std::erase_if(expected, [](const std::string& path) { return path.find("vendor/") != std::string::npos; });
  EXPECT_EQ(walked, expected);
}

TEST(SearchReferences, ResultsAgreeWithRipgrep) {
  SearchFixture fixture;
  // Without a repository ripgrep would by default not apply the .gitignore files, and the two
  // sides would differ.
  run_in(fixture.root(), "git", {"init", "-q"});
  fill_ignore_tree(fixture);
  fixture.file("src/multi.rs", "fn a() {}\nfn b() { needle(); needle() }\n");
  fixture.file(".hidden/h.txt", "needle");
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"needle", {}},
      {"ne+dle\\(", {}},
      {"^fn", {}},
      {"here$", {}},
  };
  for (const auto& [pattern, extra] : cases) {
    // The limit is far above what this small tree can yield, so a cut-off list cannot pass for a
    // disagreement.
    auto ours = fixture.search({.pattern = pattern, .max_results = 100000});
    ASSERT_TRUE(ours) << ours.error().display();
    std::set<std::string> our_lines;
    for (const auto& m : ours->matches)
      our_lines.insert(m.file + ":" + std::to_string(m.line_number) + ":" + std::to_string(m.column) + ":" +
                       m.matched_text);
    // With -o ripgrep prints one line per match as file:line:column:text, the form built above
    // from our matches.
    std::vector<std::string> args = {"--no-config", "-j1", "--no-heading", "-n", "--column", "-o", pattern, "."};
    std::set<std::string> theirs = lines_of(run_in(fixture.root(), "rg", args));
    EXPECT_EQ(our_lines, theirs) << pattern;
  }
}

}  // namespace
}  // namespace tool_code_search
