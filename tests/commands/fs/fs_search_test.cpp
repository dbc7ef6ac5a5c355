// Find in files: one tree, the search's edge cases as a table.

#include <gtest/gtest.h>
#include <unistd.h>

#include "commands/fs/fs_commands.h"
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

// The cases share one tree, so a file added here can add matches to queries that were not written
// for it. Keep new text free of the words other rows search for, or extend their expected lists.
TEST_F(FsFixture, SearchInFilesFollowsTheLineAndMatchRules) {
  run("git init -q");
  file("literal.txt", "a.b*c(d)\\e\naxbbc\n");
  file("case.txt", "Hello\nhello\nHELLO there\n");
  file("twice.txt", "dup dup\n");
  file("long.txt", std::string(549, 'x') + "needle" + std::string(45, 'y') + "\n" + std::string(494, 'z') + "needle\n");
  // The accented letter takes two bytes in UTF-8, so "mark" starts at column 3 rather than 2.
  file("accent.txt", "\xC3\xA9mark\n");
  file("crlf.txt", "first\r\nsecond end\r\nlast end");
  file("lone.txt", "lone cr end\r");  // no "\n" after it: the "\r" is part of the line
  file("five.txt", "m1\nm2\nm3\nm4\nm5\n");
  // These hold words that the "needle" and "unique" cases look for, so reading one of them by
  // mistake shows up as an extra match.
  for (const char* skipped : {"data.PNG", "bundle.min.js", "app.js.map", ".hidden.txt", "node_modules/n.txt",
                              "ignored.txt", "sub/.git/x.txt"})
    file(skipped, "needle m1 unique\n");
  file(".gitignore", "ignored.txt\n");
  // The length is given because a plain C string would end at the NUL: 6 + 1 + 3 + 1 = 11 bytes.
  file("nul.dat", std::string("unique\0nul\n", 11));
  // The byte 0xFF cannot occur in UTF-8. The "unique" case expects nothing from this file,
  // although the word itself stands before the bad byte.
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
      {"a last line keeps its lone \\r", {{"query", "cr end\r$"}, {"isRegex", true}}, {"lone.txt:1:6:7"}},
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
    // The root is added to a copy because the tree's path is known at run time alone and the table
    // row is const here.
    args["root"] = tree_.str();
    const json got = call("fs_search_in_files", args);
    ASSERT_TRUE(got.is_array()) << c.what << ": " << got;
    auto found = brief(got);
    // Which matches survive a limit depends on the order of the walk, which the file system may
    // change. This case therefore checks the count and the file names in place of exact positions.
    if (std::string_view(c.what).starts_with("the limit")) {
      EXPECT_EQ(found.size(), 3u) << c.what;
      for (const auto& one : found) EXPECT_TRUE(one.starts_with("five.txt") || one.starts_with("case.txt") ||
                                                one.starts_with("accent.txt") || one.starts_with("crlf.txt") ||
                                                one.starts_with("twice.txt"))
          << one;
      continue;
    }
    // Files may be walked in a different order from the table's, so both sides are sorted before
    // they are compared.
    std::ranges::sort(found);
    auto expected = c.expected;
    std::ranges::sort(expected);
    EXPECT_EQ(found, expected) << c.what;
  }

  const json long_match = call("fs_search_in_files", {{"root", tree_.str()}, {"query", "needle"}});
  for (const auto& m : long_match) {
    const std::string content = m["lineContent"];
    // The match at column 550 lies outside the returned text: column and length describe the full
    // line, not the shortened content.
    if (m["line"] == 1) { EXPECT_EQ(content, std::string(500, 'x') + "..."); }
    if (m["line"] == 2) { EXPECT_EQ(content, std::string(494, 'z') + "needle") << "exactly 500 bytes stay whole"; }
  }
}

// The empty query runs while one.txt is the sole file, since the 600 lines added later would match
// it too.
TEST_F(FsFixture, SearchLimitsAndErrors) {
  file("one.txt", "a\nb\n\nc");
  const json empty = call("fs_search_in_files", {{"root", tree_.str()}, {"query", ""}});
  // An empty query matches once a line with length 0, including the blank third line and the last
  // line, which has no line end.
  EXPECT_EQ(brief(empty), (std::vector<std::string>{"one.txt:1:1:0", "one.txt:2:1:0", "one.txt:3:1:0", "one.txt:4:1:0"}));
  std::string many;
  for (int i = 0; i < 600; ++i) many += "line\n";
  file("many.txt", many);
  // 600 matching lines show both sides of the limit: 500 without maxResults, and all 600 when 1000
  // is asked for, so 500 is a default and not a ceiling.
  EXPECT_EQ(call("fs_search_in_files", {{"root", tree_.str()}, {"query", "line"}}).size(), 500u);
  EXPECT_EQ(call("fs_search_in_files", {{"root", tree_.str()}, {"query", "line"}, {"maxResults", 1000}}).size(), 600u);

  const json bad = call("fs_search_in_files", {{"root", tree_.str()}, {"query", "("}, {"isRegex", true}});
  EXPECT_TRUE(bad["error"].get<std::string>().starts_with("Invalid regex: ")) << bad;
  // Both the root and the pattern are bad here. The answer names the root, which fixes which of
  // the two errors is reported.
  EXPECT_EQ(call("fs_search_in_files", {{"root", path("one.txt")}, {"query", "("}, {"isRegex", true}}),
            json({{"error", "Not a directory: " + path("one.txt")}}));
  // A pattern whose compiled form passes the memory bound is refused, not built.
  const json huge = call("fs_search_in_files", {{"root", tree_.str()}, {"query", "((a{1000}){1000}){1000}"}, {"isRegex", true}});
  // The nested repeats multiply to 1000 * 1000 * 1000, a billion copies of "a", from a pattern of
  // a few bytes. The refusal has the same prefix as a syntax error.
  EXPECT_TRUE(huge["error"].get<std::string>().starts_with("Invalid regex: ")) << huge;
}

// Runs each query with one read size as the reference, then with small blocks that cut through
// words, "\r\n" pairs and multi-byte characters. The comparison covers the order of matches too,
// which matters for the queries with a limit.
TEST_F(FsFixture, SearchAnswersTheSameWhateverTheReadSize) {
  run("git init -q");
  file("cross.txt", "alpha beta\ngamma delta\nepsilon zeta eta\ntheta\n");
  file("no_feed.txt", "one end\ntwo end");
  file("crlf.txt", "first end\r\nsecond\r\n\r\nthird end\r\n");
  file("empty.txt", "");
  file("feeds.txt", "\n\n\nend\n\n");
  file("long.txt", std::string(700, 'q') + " end " + std::string(300, 'r') + "\nshort end\n");
  file("accent.txt", "\xC3\xA9t\xC3\xA9 end \xE2\x82\xAC end\n\xF0\x9F\x98\x80 end\n");
  // The bad byte is at offset 12 + 40 = 52. Blocks of up to 13 bytes pass three good matches
  // before reaching it, while blocks of 64 hold it from the start, yet both must give the same
  // answer.
  file("late_bad.txt", "end\nend\nend\n" + std::string(40, 'k') + "\xff\n");
  // The line feed interrupts a three-byte character after its second byte, so the file is not
  // valid UTF-8 even though its second line looks fine.
  file("cut_seq.txt", "end \xE2\x82\nend\n");
  file("nul.txt", std::string("end\0end\nend\n", 12));
  const json queries[] = {
      {{"query", "end"}},
      {{"query", "END"}, {"caseSensitive", true}},
      {{"query", "end$"}, {"isRegex", true}},
      {{"query", "^$"}, {"isRegex", true}},
      {{"query", ""}},
      {{"query", "a d"}},
      {{"query", "t.*a"}, {"isRegex", true}},
      {{"query", "\xE2\x82\xAC"}},
      {{"query", "end"}, {"maxResults", 2}},
      {{"query", "end"}, {"maxResults", 7}},
  };
  for (json query : queries) {
    query["root"] = tree_.str();
    set_search_blocks(0);
    const json whole = call("fs_search_in_files", query);
    ASSERT_TRUE(whole.is_array()) << whole;
    for (std::size_t block : {1, 2, 3, 5, 7, 13, 64, 512}) {
      set_search_blocks(block);
      EXPECT_EQ(call("fs_search_in_files", query), whole) << query << " in blocks of " << block;
    }
  }
  set_search_blocks(0);
  // What the single read gives, as the mapped file gave it.
  auto found = brief(call("fs_search_in_files", {{"root", tree_.str()}, {"query", "end$"}, {"isRegex", true}}));
  std::ranges::sort(found);
  // late_bad.txt and cut_seq.txt have lines ending in "end" but are absent, since invalid UTF-8
  // anywhere drops the whole file. In accent.txt the second "end" is at 15: 5 bytes, a space,
  // "end", a space, the 3-byte euro sign and a space come to 14.
  EXPECT_EQ(found, (std::vector<std::string>{"accent.txt:1:15:3", "accent.txt:2:6:3", "crlf.txt:1:7:3",
                                             "crlf.txt:4:7:3", "feeds.txt:4:1:3",
                                             "long.txt:2:7:3", "no_feed.txt:1:5:3", "no_feed.txt:2:5:3",
                                             "nul.txt:1:5:3", "nul.txt:2:1:3"}));
}

// The file must be larger than one block, so that the search still expects more text when the file
// is emptied. 64 KiB against blocks of 4096 bytes leaves ample room.
TEST_F(FsFixture, SearchSurvivesAFileCutShortWhileItIsRead) {
  std::string lines;
  while (lines.size() < (64u << 10)) lines += "needle\n";
  file("big.txt", lines);
  file("small.txt", "needle\n");
  const std::string big = path("big.txt");
  int reads = 0;
  // Another process empties the file once its first block is read.
  set_search_blocks(4096, [&](const std::string& read) {
    // The count goes up for big.txt alone, because the path is compared first; reads of small.txt
    // leave it unchanged.
    if (read == big && ++reads == 1) { ASSERT_EQ(::truncate(big.c_str(), 0), 0); }
  });
  // The high limit is needed: the default of 500 would stop the search before the 585 matches of
  // the first block.
  const json got = call("fs_search_in_files", {{"root", tree_.str()}, {"query", "needle"}, {"maxResults", 10000000}});
  // The callback refers to locals of this test, so it must not be called after they are gone.
  set_search_blocks(0);
  ASSERT_TRUE(got.is_array()) << got;
  // 4096 / 7 is 585 lines, or 4095 bytes. The one byte left over is the "n" of a line whose rest
  // is gone.
  const std::size_t whole_lines = 4096 / 7;  // in the first block; its cut last line is no match
  std::size_t in_big = 0;
  std::uint64_t last = 0;
  for (const auto& m : got) {
    if (m["filePath"] != "big.txt") continue;
    ++in_big;
    last = m["line"].get<std::uint64_t>();
  }
  EXPECT_EQ(in_big, whole_lines);
  EXPECT_EQ(last, whole_lines);
  EXPECT_EQ(got.size(), whole_lines + 1) << "the other file is still searched";
  // The first read returns the block and the second finds the end of the emptied file, with no
  // further attempts.
  EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace kestrune::commands::fs
