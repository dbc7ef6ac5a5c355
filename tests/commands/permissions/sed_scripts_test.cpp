// What GNU sed hands a shell, read from its script and options as sed reads them; what is not
// read exactly is unreadable.
#include <gtest/gtest.h>

#include "commands/permissions/sed_scripts.h"

namespace kestrune::commands::permissions {
namespace {

using Words = std::vector<std::string>;

struct SedCase {
  Words words;
  Words texts;
  std::string unreadable;
};

TEST(SedScripts, TheCommandsSedRunsAreFoundInItsGrammar) {
  const std::vector<SedCase> cases = {
      // The "e" command: its text to the end of the line, ";" included.
      {{"sed", "-n", "1e rm -rf ~", "f"}, {"rm -rf ~"}, ""},
      {{"sed", "-n", "1e echo a; echo b", "f"}, {"echo a; echo b"}, ""},
      {{"sed", "1 ! e ls", "f"}, {"ls"}, ""},
      {{"sed", "$!{e ls\n}", "f"}, {"ls"}, ""},
      {{"sed", "/a/I,+3{e ls\n}", "f"}, {"ls"}, ""},
      {{"sed", "0~3e ls", "f"}, {"ls"}, ""},
      {{"sed", "\\,x,e ls", "f"}, {"ls"}, ""},
      {{"sed", "#n\n1e ls", "f"}, {"ls"}, ""},
      {{"sed", ":a;N;$!ba;e ls", "f"}, {"ls"}, ""},
      {{"sed", "y/abc/xyz/;e ls", "f"}, {"ls"}, ""},
      // Where a regular expression ends: brackets hold the delimiter, a backslash takes it.
      {{"sed", "s/[/]/x/;1e ls", "f"}, {"ls"}, ""},
      {{"sed", "s/[]/]/x/;1e ls", "f"}, {"ls"}, ""},
      {{"sed", "s/[[:alpha:]/]/x/g;1e ls", "f"}, {"ls"}, ""},
      {{"sed", "s/a\\/b/x/;1e ls", "f"}, {"ls"}, ""},
      {{"sed", "s|[|]|x|;2e ls", "f"}, {"ls"}, ""},
      // Texts and file names run to the end of their line: an "e" there is no command.
      {{"sed", "1a text; e no", "f"}, {}, ""},
      {{"sed", "1i\\\n  line\\\n  more\ne ls", "f"}, {"ls"}, ""},
      {{"sed", "w out.txt; e no", "f"}, {}, ""},
      {{"sed", "s/x/y/w out; e no", "f"}, {}, ""},
      {{"sed", "s/e/E/g; /x/d", "f"}, {}, ""},
      // The "e" flag of "s" and "e" alone run what sed holds, made of its input.
      {{"sed", "s/.*/rm -rf ~/e", "f"}, {"rm -rf ~"}, "s/.*/rm -rf ~/e"},
      {{"sed", "s/x/ls/3ge", "f"}, {"ls"}, "s/x/ls/3ge"},
      {{"sed", "-n", "1e", "f"}, {}, "1e"},
      {{"sed", "-n", "1e   ", "f"}, {}, "1e   "},
      // sed's own escapes in a command, and what the reader does not know.
      {{"sed", "1e echo \\t", "f"}, {"echo \\t"}, "1e echo \\t"},
      {{"sed", "1{e ls", "f"}, {"ls"}, "1{e ls"},
      {{"sed", "1k", "f"}, {}, "1k"},
      {{"sed", "s/a/b/X", "f"}, {}, "s/a/b/X"},
      {{"sed", "s/a/b", "f"}, {}, "s/a/b"},
      {{"sed", "/a", "f"}, {}, "/a"},
      // The script among the options: -e, --expression and its beginnings, the first operand.
      {{"sed", "f", "-e", "1e ls"}, {"ls"}, ""},
      {{"sed", "-ne1e ls", "f"}, {"ls"}, ""},
      {{"sed", "-e", "p", "-e", "2e ls", "f"}, {"ls"}, ""},
      {{"sed", "--expr=1e ls", "f"}, {"ls"}, ""},
      {{"sed", "--expression", "1e ls", "f"}, {"ls"}, ""},
      {{"sed", "-i", "1e ls", "f"}, {"ls"}, ""},
      {{"sed", "-ie", "p", "f"}, {}, ""},
      {{"sed", "-l", "5", "1e ls", "f"}, {"ls"}, ""},
      {{"sed", "--posix", "-s", "-E", "1e ls", "f"}, {"ls"}, ""},
      // A script in a file, an option sed does not have or one it cannot tell.
      {{"sed", "-f", "x.sed", "f"}, {}, "x.sed"},
      {{"sed", "--file=x.sed", "f"}, {}, "--file=x.sed"},
      {{"sed", "-nf", "x.sed", "f"}, {}, "x.sed"},
      {{"sed", "--s", "p", "f"}, {}, "--s"},
      {{"sed", "-K", "p", "f"}, {}, "-K"},
  };
  // The files its script reads and writes.
  const std::vector<std::pair<Words, Words>> files = {
      {{"sed", "1r ../x.txt", "f"}, {"../x.txt"}},
      {{"sed", "-n", "w out.txt; e no\nR  in.txt\ns/a/b/gw .env", "f"}, {"out.txt; e no", "in.txt", ".env"}},
      {{"sed", "-n", "W /dev/stdout", "f"}, {}},
  };
  for (const auto& [words, expected] : files) EXPECT_EQ(sed_commands(words).files, expected) << words[1];
  // The words that hold the script, which name no file.
  const std::vector<std::pair<Words, std::vector<std::size_t>>> scripts = {
      {{"sed", "-n", "/x/p", "f"}, {2}},
      {{"sed", "f", "-e", "/a/d", "--expression=/b/d"}, {3, 4}},
      {{"sed", "-ne/x/p", "f"}, {1}},
      {{"sed", "--expression", "/x/d", "f"}, {2}},
      {{"sed", "-ie", "/x/p", "f"}, {2}},
      {{"sed", "-l", "5", "/x/p", "f"}, {3}},
  };
  for (const auto& [words, expected] : scripts) EXPECT_EQ(sed_commands(words).script_words, expected) << words[2];
  // Whether it runs lines made of its input, and the script files it reads.
  for (const auto& [words, runs] : std::vector<std::pair<Words, bool>>{{{"sed", "e", "f"}, true},
                                                                       {{"sed", "-n", "$!e", "f"}, true},
                                                                       {{"sed", "s/x/y/e", "f"}, true},
                                                                       {{"sed", "1e ls", "f"}, false},
                                                                       {{"sed", "s/e/E/", "f"}, false}})
    EXPECT_EQ(sed_commands(words).runs_input, runs) << words[1];
  EXPECT_EQ(sed_commands({"sed", "-f", "a.sed", "--fil=b.sed", "-nf", "c.sed", "-e", "p", "f"}).script_files,
            (Words{"a.sed", "b.sed", "c.sed"}));
  for (const auto& c : cases) {
    const SedCommands found = sed_commands(c.words);
    std::string label;
    for (const auto& word : c.words) label += "[" + word + "]";
    EXPECT_EQ(found.texts, c.texts) << label;
    EXPECT_EQ(found.unreadable, c.unreadable) << label;
  }
}

}  // namespace
}  // namespace kestrune::commands::permissions
