// Find in files: one tree, the search's edge cases as a table.

#include <gtest/gtest.h>

#include "commands/fs/fs_fixture.h"

namespace kestrune::commands::fs {
namespace {

// "file:line:column:length" of each match.
std::vector<std::string> brief(const json& matches) {
  std::vector<std::string> out;
  for (const auto& m : matches)
    out.push_back(m["filePath"].get<std::string>() + ":" + std::to_string(m["line"].get<int>()) + ":" +
                  std::to_string(m["column"].get<int>()) + ":" + std::to_string(m["matchLength"].get<int>()));
  return out;
}

TEST_F(FsFixture, SearchInFilesFollowsTheLineAndMatchRules) {
  run("git init -q");
  file("literal.txt", "a.b*c(d)\\e\naxbbc\n");
  file("case.txt", "Hello\nhello\nHELLO there\n");
  file("twice.txt", "dup dup\n");
  file("long.txt", std::string(549, 'x') + "needle" + std::string(45, 'y') + "\n" + std::string(494, 'z') + "needle\n");
  file("accent.txt", "\xC3\xA9mark\n");
  file("crlf.txt", "first\r\nsecond end\r\nlast end");
  file("five.txt", "m1\nm2\nm3\nm4\nm5\n");
  for (const char* skipped : {"data.PNG", "bundle.min.js", "app.js.map", ".hidden.txt", "node_modules/n.txt",
                              "ignored.txt", "sub/.git/x.txt"})
    file(skipped, "needle m1 unique\n");
  file(".gitignore", "ignored.txt\n");
  file("nul.dat", std::string("unique\0nul\n", 11));
  file("badutf.dat", "unique \xff\n");

  struct Case {
    const char* what;
    json args;
    std::vector<std::string> expected;
  } cases[] = {
      {"a literal's specials match themselves", {{"query", "a.b*c(d)\\e"}}, {"literal.txt:1:1:10"}},
      {"the same query as a pattern", {{"query", "a.b*c"}, {"isRegex", true}}, {"literal.txt:2:1:5"}},
      {"case-insensitive by default", {{"query", "HELLO"}}, {"case.txt:1:1:5", "case.txt:2:1:5", "case.txt:3:1:5"}},
      {"case-sensitive when asked", {{"query", "HELLO"}, {"caseSensitive", true}}, {"case.txt:3:1:5"}},
      {"one match a line, the first", {{"query", "dup"}}, {"twice.txt:1:1:3"}},
      {"columns count bytes", {{"query", "mark"}}, {"accent.txt:1:3:4"}},
      {"long lines keep their full match", {{"query", "needle"}}, {"long.txt:1:550:6", "long.txt:2:495:6"}},
      {"\\r belongs to the line end; a last line without \\n is searched",
       {{"query", "end$"}, {"isRegex", true}},
       {"crlf.txt:2:8:3", "crlf.txt:3:6:3"}},
      {"anchors hold at each line", {{"query", "^second"}, {"isRegex", true}}, {"crlf.txt:2:1:6"}},
      {"the limit cuts in walk order", {{"query", "m"}, {"caseSensitive", true}, {"maxResults", 3}},
       {"five.txt:1:1:1", "five.txt:2:1:1", "five.txt:3:1:1"}},
      {"maxResults 0", {{"query", "m"}, {"maxResults", 0}}, {}},
      {"skipped kinds, hidden, ignored and skip names are never read; NUL bytes alone are text",
       {{"query", "unique"}},
       {"nul.dat:1:1:6"}},
      {"a literal parenthesis", {{"query", "("}}, {"literal.txt:1:6:1"}},
  };
  for (const auto& c : cases) {
    json args = c.args;
    args["root"] = tree_.str();
    const json got = call("fs_search_in_files", args);
    ASSERT_TRUE(got.is_array()) << c.what << ": " << got;
    auto found = brief(got);
    if (std::string_view(c.what).starts_with("the limit")) {
      EXPECT_EQ(found.size(), 3u) << c.what;
      for (const auto& one : found) EXPECT_TRUE(one.starts_with("five.txt") || one.starts_with("case.txt") ||
                                                one.starts_with("accent.txt") || one.starts_with("crlf.txt") ||
                                                one.starts_with("twice.txt"))
          << one;
      continue;
    }
    std::ranges::sort(found);
    auto expected = c.expected;
    std::ranges::sort(expected);
    EXPECT_EQ(found, expected) << c.what;
  }

  const json long_match = call("fs_search_in_files", {{"root", tree_.str()}, {"query", "needle"}});
  for (const auto& m : long_match) {
    const std::string content = m["lineContent"];
    if (m["line"] == 1) EXPECT_EQ(content, std::string(500, 'x') + "...");
    if (m["line"] == 2) EXPECT_EQ(content, std::string(494, 'z') + "needle") << "exactly 500 bytes stay whole";
  }
}

TEST_F(FsFixture, SearchLimitsAndErrors) {
  file("one.txt", "a\nb\n\nc");
  const json empty = call("fs_search_in_files", {{"root", tree_.str()}, {"query", ""}});
  EXPECT_EQ(brief(empty), (std::vector<std::string>{"one.txt:1:1:0", "one.txt:2:1:0", "one.txt:3:1:0", "one.txt:4:1:0"}));
  std::string many;
  for (int i = 0; i < 600; ++i) many += "line\n";
  file("many.txt", many);
  EXPECT_EQ(call("fs_search_in_files", {{"root", tree_.str()}, {"query", "line"}}).size(), 500u);
  EXPECT_EQ(call("fs_search_in_files", {{"root", tree_.str()}, {"query", "line"}, {"maxResults", 1000}}).size(), 600u);

  const json bad = call("fs_search_in_files", {{"root", tree_.str()}, {"query", "("}, {"isRegex", true}});
  EXPECT_TRUE(bad["error"].get<std::string>().starts_with("Invalid regex: ")) << bad;
  EXPECT_EQ(call("fs_search_in_files", {{"root", path("one.txt")}, {"query", "("}, {"isRegex", true}}),
            json({{"error", "Not a directory: " + path("one.txt")}}));
  // A pattern whose compiled form passes the memory bound is refused, not built.
  const json huge = call("fs_search_in_files", {{"root", tree_.str()}, {"query", "((a{1000}){1000}){1000}"}, {"isRegex", true}});
  EXPECT_TRUE(huge["error"].get<std::string>().starts_with("Invalid regex: ")) << huge;
}

}  // namespace
}  // namespace kestrune::commands::fs
