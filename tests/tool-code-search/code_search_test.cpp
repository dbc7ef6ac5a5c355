#include <gtest/gtest.h>

#include <algorithm>

#include "search_fixture.h"

namespace tool_code_search {
namespace {

std::vector<std::string> sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

TEST(CodeSearch, PatternAndPathErrors) {
  SearchFixture fixture;
  auto bad = fixture.search({.pattern = "(", .path = "/definitely/missing"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, tool_error::ToolErrorKind::InvalidInput);
  EXPECT_TRUE(bad.error().message.starts_with("Invalid regex pattern: ")) << bad.error().message;
  auto missing = fixture.search({.pattern = "x", .path = fixture.at("nope")});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "Not found: Search path does not exist: " + fixture.at("nope"));
  auto outside = fixture.search({.pattern = "x", .path = "/etc"});
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().display(), "Permission denied: Path '/etc' is outside allowed directories");
  auto types = fixture.search({.pattern = "x", .extensions = {"[rs"}});
  ASSERT_FALSE(types);
  EXPECT_TRUE(types.error().display().starts_with("Internal error: Failed to build type matcher: "));
}

TEST(CodeSearch, MatchesColumnsWordsAndCase) {
  SearchFixture fixture;
  fixture.file("a.txt", "foo food foo\n\xC3\xA9" "foo\nFOO\n");
  auto all = fixture.search({.pattern = "foo"});
  ASSERT_TRUE(all);
  ASSERT_EQ(all->matches.size(), 4u);
  EXPECT_EQ(all->matches[0].column, 1u);
  EXPECT_EQ(all->matches[1].column, 5u);  // inside "food"
  EXPECT_EQ(all->matches[2].column, 10u);
  EXPECT_EQ(all->matches[3].line_number, 2u);
  EXPECT_EQ(all->matches[3].column, 3u);  // after a two-byte character
  EXPECT_EQ(all->matches[0].file, "a.txt");
  auto words = fixture.search({.pattern = "foo", .whole_word = true});
  // Not "food"; RE2's \b is ASCII, so the "foo" after "é" counts as a word.
  EXPECT_EQ(words->total_matches, 3u);
  auto alternation = fixture.search({.pattern = "foo|food", .whole_word = true});
  EXPECT_EQ(alternation->matches[1].matched_text, "foo");  // boundaries bind to the ends only
  auto caseless = fixture.search({.pattern = "foo", .case_insensitive = true, .count_only = true});
  EXPECT_EQ(caseless->total_matches, 5u);
  EXPECT_TRUE(caseless->matches.empty());
}

TEST(CodeSearch, ContextLinesAndInvalidUtf8) {
  SearchFixture fixture;
  fixture.file("c.txt", "hit one\nb\ncaf\xE9 hit\nd\nhit last");
  auto streamed = fixture.search({.pattern = "hit"});
  ASSERT_TRUE(streamed);
  ASSERT_EQ(streamed->matches.size(), 2u);  // line 3 is not UTF-8: never matched
  EXPECT_EQ(streamed->matches[1].line_number, 5u);
  auto context = fixture.search({.pattern = "hit", .context_before = 2, .context_after = 2});
  ASSERT_EQ(context->matches.size(), 2u);
  EXPECT_TRUE(context->matches[0].context_before.empty());
  EXPECT_EQ(context->matches[0].context_after, (std::vector<std::string>{"b", ""}));
  EXPECT_EQ(context->matches[1].context_before, (std::vector<std::string>{"", "d"}));
  EXPECT_TRUE(context->matches[1].context_after.empty());
}

// Each line is matched alone: anchors to the text's ends mean a line's ends, whether the file is
// read in blocks (no context) or whole (with context).
TEST(CodeSearch, AnchorsHoldAtEachLinesEnds) {
  SearchFixture fixture;
  fixture.file("a.txt", "x\nfoo 1\nbar foo\nfoo 2\nend\n");
  const std::vector<std::pair<std::string, std::vector<std::uint64_t>>> cases = {
      {"\\Afoo", {2, 4}},        {"(?-m)^foo", {2, 4}},    {"(?i-m:^FOO)", {2, 4}}, {"^foo", {2, 4}},
      {"foo\\z", {3}},           {"(?-m)foo$", {3}},       {"foo$", {3}},           {"\\A\\d", {}},
      {"\\A[a-z]+\\z", {1, 5}},  {"(?m)\\d$", {2, 4}},
  };
  for (const auto& [pattern, lines] : cases) {
    for (std::size_t after : {0u, 1u}) {
      auto found = fixture.search({.pattern = pattern, .context_after = after});
      ASSERT_TRUE(found) << pattern << ": " << found.error().display();
      std::vector<std::uint64_t> numbers;
      for (const auto& match : found->matches) numbers.push_back(match.line_number);
      EXPECT_EQ(numbers, lines) << pattern << " with context_after " << after;
    }
  }
}

TEST(CodeSearch, ExtensionsIncludeAndExcludeGlobs) {
  SearchFixture fixture;
  fixture.file("src/main.rs", "needle");
  fixture.file("src/tool.py", "needle");
  fixture.file("lib/deep/x.rs", "needle");
  fixture.file("notes.txt", "needle");
  auto files = [&](CodeSearchInput input) {
    input.pattern = "needle";
    input.files_with_matches = true;
    auto result = fixture.search(input);
    EXPECT_TRUE(result) << result.error().display();
    return sorted(result->files);
  };
  EXPECT_EQ(files({.extensions = {"rs", "py"}}), (std::vector<std::string>{"lib/deep/x.rs", "src/main.rs", "src/tool.py"}));
  EXPECT_EQ(files({.extensions = {"RS"}}), std::vector<std::string>{});
  EXPECT_EQ(files({.extensions = {"{rs,txt}"}}), (std::vector<std::string>{"lib/deep/x.rs", "notes.txt", "src/main.rs"}));
  EXPECT_EQ(files({.include_globs = {"*.rs"}}), (std::vector<std::string>{"lib/deep/x.rs", "src/main.rs"}));
  EXPECT_EQ(files({.include_globs = {"src/*.rs"}}), std::vector<std::string>{});
  EXPECT_EQ(files({.exclude_globs = {"**/lib/**", "[bad"}}),
            (std::vector<std::string>{"notes.txt", "src/main.rs", "src/tool.py"}));
}

TEST(CodeSearch, CapsAndSingleFiles) {
  SearchFixture fixture;
  fixture.file("a/one.txt", "x x x\nx x\n");
  fixture.file("a/two.txt", "x\n");
  auto capped = fixture.search({.pattern = "x", .path = fixture.at("a/one.txt"), .max_results = 3});
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->matches.size(), 3u);
  EXPECT_EQ(capped->total_matches, 5u);
  EXPECT_EQ(capped->files_matched, 1u);
  EXPECT_TRUE(capped->truncated);
  EXPECT_EQ(capped->matches[0].file, "");  // the search path is the file
  auto none = fixture.search({.pattern = "x", .max_results = 0});
  EXPECT_TRUE(none->matches.empty());
  EXPECT_TRUE(none->truncated);
  EXPECT_EQ(none->files_searched, 1u);  // stopped at the first file with a match
  auto listed = fixture.search({.pattern = "x", .max_results = 0, .files_with_matches = true});
  EXPECT_EQ(listed->files_matched, 2u);
  EXPECT_FALSE(listed->truncated);
}

TEST(CodeSearch, HiddenIgnoredAndProtectedFiles) {
  SearchFixture fixture;
  fixture.file(".git/HEAD", "ref: needle");
  fixture.file(".gitignore", "build/\n");
  fixture.file("build/out.txt", "needle");
  fixture.file(".hidden/h.txt", "needle");
  fixture.file("keep.txt", "needle");
  fixture.file(".env", "needle");
  fixture.file("server.pem", "needle");
  std::filesystem::create_symlink("/etc/hostname", fixture.root() / "escape.txt");
  auto files = [&](CodeSearchInput input) {
    input.pattern = "needle";
    input.files_with_matches = true;
    return sorted(fixture.search(input)->files);
  };
  EXPECT_EQ(files({}), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(files({.respect_gitignore = false}), (std::vector<std::string>{"build/out.txt", "keep.txt"}));
  // Hidden files are searched when asked for, but the protected ones never are.
  EXPECT_EQ(files({.include_hidden = true}), (std::vector<std::string>{".git/HEAD", ".hidden/h.txt", "keep.txt"}));
}

}  // namespace
}  // namespace tool_code_search
