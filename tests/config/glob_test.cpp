/*
 * Tables of pattern, text and expected result drive GlobPattern through compile and then matches,
 * first in the default syntax and later with GlobSyntax::Paths. In both, a pattern has to cover
 * the whole text, letter case included. What differs is the star: by default it crosses "/", while
 * in the path syntax a single star stays inside one segment. Malformed patterns have a table of
 * their own and must fail already in compile, with an error text.
 */
#include <gtest/gtest.h>

#include "config/glob.h"

namespace kestrune::config {
namespace {

TEST(GlobPattern, MatchesTheWholeTextCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  for (auto [pattern, text, matches] : {
           // A star may take nothing: in "a*b*c" the stars take "xx" and "yy" from "axxbyyc" and
           // empty strings from "abc", while "axxbyy" fails because no "c" is left for the last
           // literal.
           Case{"main", "main", true},
           Case{"main", "Main", false},
           Case{"main", "main ", false},
           Case{"main", "mainwindow", false},
           Case{"main", "", false},
           Case{"*", "", true},
           Case{"*", "anything/at/all", true},
           Case{"https://*", "https://example.com/a/b?c", true},
           Case{"https://*", "https://", true},
           Case{"https://*", "HTTPS://example.com", false},
           Case{"https://*", "http://example.com", false},
           Case{"mailto:*", "mailto:someone@example.com", true},
           Case{"mailto:*", " mailto:x", false},
           Case{"a*b*c", "abc", true},
           Case{"a*b*c", "axxbyyc", true},
           Case{"a*b*c", "axxbyy", false},
           Case{"a**c", "ac", true},
           Case{"*.png", "image.png.txt", false},
           Case{"?ain", "main", true},
           Case{"?ain", "ain", false},
           Case{"win-[0-9]", "win-7", true},
           Case{"win-[0-9]", "win-x", false},
           Case{"win-[!0-9]", "win-x", true},
           Case{"[]]", "]", true},
           Case{"\\*", "*", true},
           Case{"\\*", "x", false},
       }) {
    auto glob = GlobPattern::compile(pattern);
    // ASSERT leaves the test here on a failed compile, since the next line reads the compiled
    // pattern.
    ASSERT_TRUE(glob) << pattern;
    EXPECT_EQ(glob->matches(text), matches) << pattern << " vs " << text;
  }
}

TEST(GlobPattern, RefusesBrokenPatterns) {
  // In order: a class that never closes, a trailing backslash with nothing to escape, a range
  // whose end sorts before its start, and an unclosed negated class.
  for (const char* bad : {"[abc", "main\\", "[z-a]", "[!"}) {
    auto glob = GlobPattern::compile(bad);
    ASSERT_FALSE(glob) << bad;
    EXPECT_TRUE(glob.error().starts_with("Pattern syntax error")) << glob.error();
  }
}

}  // namespace
}  // namespace kestrune::config

namespace kestrune::config {
namespace {

// The path syntax of ignore files: single stars stop at "/", "**" segments cross folders.
TEST(GlobPattern, PathSyntaxKeepsStarsInsideOneSegment) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  for (const auto& [pattern, text, matches] : {
           Case{"*.go", "main.go", true},
           Case{"*.go", "cmd/main.go", false},
           Case{"a/*.go", "a/b.go", true},
           Case{"a/*.go", "a/b/c.go", false},
           Case{"a?c", "a/c", false},
           Case{"a[/]c", "a/c", false},
           Case{"**/foo", "foo", true},
           Case{"**/foo", "x/y/foo", true},
           Case{"**/foo", "xfoo", false},
           Case{"a/**/b", "a/b", true},
           Case{"a/**/b", "a/x/y/b", true},
           Case{"a/**/b", "ab", false},
           Case{"abc/**", "abc/x/y", true},
           Case{"abc/**", "abc", false},
           Case{"a**b", "axb", true},
           Case{"a**b", "a/b", false},
           Case{"*", "x/y", false},
       }) {
    auto glob = GlobPattern::compile(pattern, GlobSyntax::Paths);
    ASSERT_TRUE(glob) << pattern;
    EXPECT_EQ(glob->matches(text), matches) << pattern << " vs " << text;
  }
  // The label syntax is unchanged: its star crosses "/".
  EXPECT_TRUE(GlobPattern::compile("*.go")->matches("cmd/main.go"));
}

}  // namespace
}  // namespace kestrune::config
