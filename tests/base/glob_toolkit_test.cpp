#include <gtest/gtest.h>

#include "base/glob.h"

namespace kestrune::base {
namespace {

GlobPattern toolkit(std::string_view pattern) {
  auto glob = GlobPattern::compile(pattern, GlobSyntax::Toolkit);
  EXPECT_TRUE(glob) << pattern << ": " << glob.error();
  return *glob;
}

TEST(ToolkitGlob, MatchesWholeTextsWithSlashAsAnOrdinaryCharacter) {
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"**/.env", "/work/proj/.env", true},
      {"**/.env", "/work/proj/.envrc", false},
      {"**/.env.*", "/work/proj/.env.local", true},
      {"**/.env.*", "/work/proj/.env.d/x", true},
      {"**/*.pem", "/work/proj/keys/server.pem", true},
      {"**/*.pem", "/work/proj/keys/server.PEM", false},
      {"**/.ssh/**", "/work/proj/.ssh", false},
      {"**/.ssh/**", "/work/proj/.ssh/config", true},
      {"**/secrets*", "/work/proj/mysecrets.txt", false},
      {"**/secrets*", "/p/secrets/db.txt", true},
      {"*.log", "/a/b/c.log", true},
      {"docs/*", "/work/docs/a", false},
      {"*.rs", "src/deep/main.rs", true},
      {"src/*.rs", "/abs/src/main.rs", false},
      {"?", "\xC3\xA9", true},  // one character of two bytes
      {"[a-c]x", "bx", true},
      {"[!a-c]x", "bx", false},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"a/**/b", "a/b", true},
      {"a/**/**/b", "a/x/y/b", true},
      {"a/**", "a/x/y", true},
      {"\\*", "\\x", true},  // a backslash is itself
      {"*", "", true},
      {"caf\xE9*", "caf\xE9s", true},  // invalid bytes match as U+FFFD on both sides
  };
  for (const auto& [pattern, text, expected] : cases) EXPECT_EQ(toolkit(pattern).matches(text), expected) << pattern << " ~ " << text;
}

TEST(ToolkitGlob, ErrorsNameTheirPosition) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a**", "Pattern syntax error near position 0: recursive wildcards must form a single path component"},
      {"**a", "Pattern syntax error near position 2: recursive wildcards must form a single path component"},
      {"x/***", "Pattern syntax error near position 4: wildcards are either regular `*` or recursive `**`"},
      {"ab[", "Pattern syntax error near position 2: invalid range pattern"},
      {"[]", "Pattern syntax error near position 0: invalid range pattern"},
      {"\xC3\xA9[!]", "Pattern syntax error near position 1: invalid range pattern"},
  };
  for (const auto& [pattern, message] : cases) {
    auto glob = GlobPattern::compile(pattern, GlobSyntax::Toolkit);
    ASSERT_FALSE(glob) << pattern;
    EXPECT_EQ(glob.error(), message);
  }
}

}  // namespace
}  // namespace kestrune::base
