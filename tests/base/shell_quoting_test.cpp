// Words written for bash to read back: each as the question shows it, and bash's own reading of
// the line they make.
#include "base/shell_quoting.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/printed_words.h"

namespace kestrune::base {
namespace {

using Words = std::vector<std::string>;

// What bash hands printf of `line`; nothing when bash fails.
std::optional<Words> bash_words(const std::string& line) {
  return kestrune::testing::printed_words("bash -c " + single_quoted("printf '%s\\0' " + line));
}

TEST(ShellWord, QuotesOnlyWhereBashNeedsIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ls", "ls"},
      {"-la", "-la"},
      {"--format=%H,%s", "--format=%H,%s"},
      {"src/main.c", "src/main.c"},
      {"user@host:path", "user@host:path"},
      {"a+b_c", "a+b_c"},
      {"a#b", "a#b"},
      {"caf\u00e9", "caf\u00e9"},
      {"my dir", "'my dir'"},
      {"*.py", "'*.py'"},
      {"", "''"},
      {"it's", "'it'\\''s'"},
      {"'", "''\\'''"},
      {"#x", "'#x'"},
      {"~/x", "'~/x'"},
      {"$HOME", "'$HOME'"},
      {"{a,b}", "'{a,b}'"},
      {"a;b", "'a;b'"},
      {"a\\b", "'a\\b'"},
      {"!x", "'!x'"},
      {"a\nb", "$'a\\nb'"},
      {"tab\there", "$'tab\\there'"},
      {"\a\b\x1b\f\r\v", "$'\\a\\b\\e\\f\\r\\v'"},
      {"it's\n\\", "$'it\\'s\\n\\\\'"},
      {"\x01\x7f", "$'\\x01\\x7f'"},
      {"\xc2\x85", "$'\\xc2\\x85'"},
      {"a\xff", "$'a\\xff'"},
      {"\xc3\xa9\n", "$'\xc3\xa9\\n'"},
  };
  for (const auto& [word, shown] : cases) EXPECT_EQ(shell_word(word), shown) << word;
  EXPECT_EQ(shell_line(Words{"find", ".", "-name", "*.py"}), "find . -name '*.py'");
  EXPECT_EQ(shell_line(Words{}), "");
  EXPECT_EQ(single_quoted("a'b c"), "'a'\\''b c'");
}

// bash reads the line back into the very words, whatever bytes they hold (but NUL, which no
// argument can hold).
TEST(ShellWord, BashReadsTheLineBackIntoTheWords) {
  Words words = {"plain", "my dir", "*.py", "", "it's", "'", "#x", "a#b", "~", "~/x", "$HOME", "${x}", "$(id)", "`id`",
                 "{a,b}", "{1..3}", "a;b", "a|b", "a&b", "a>b", "(x)", "a\\b", "\\", "!x", "a=~/x", "\"q\"", "a\nb",
                 "tab\there", "\x01\x02\x7f", "\xc2\x85", "\xff\xfe", "caf\u00e9", "\u00a0", "-n", "--"};
  for (int c = 1; c < 0x100; ++c) words.push_back(std::string("x") + static_cast<char>(c) + "y");
  auto read = bash_words(shell_line(words));
  ASSERT_TRUE(read) << shell_line(words);
  EXPECT_EQ(*read, words);
}

}  // namespace
}  // namespace kestrune::base
