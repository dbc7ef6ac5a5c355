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
    ASSERT_TRUE(glob) << pattern;
    EXPECT_EQ(glob->matches(text), matches) << pattern << " vs " << text;
  }
}

TEST(GlobPattern, RefusesBrokenPatterns) {
  for (const char* bad : {"[abc", "main\\", "[z-a]", "[!"}) {
    auto glob = GlobPattern::compile(bad);
    ASSERT_FALSE(glob) << bad;
    EXPECT_TRUE(glob.error().starts_with("Pattern syntax error")) << glob.error();
  }
}

}  // namespace
}  // namespace kestrune::config
