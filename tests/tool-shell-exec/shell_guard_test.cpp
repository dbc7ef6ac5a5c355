/*
 * Checks how the guard judges a command before it runs, by comparing the exact refusal text, with
 * an empty text standing for an admitted command. Most tests send an input through
 * build_shell_request and validate_shell_command by way of two small helpers, so a changed message
 * fails them as surely as a changed verdict. The tests of word splitting call program_words
 * directly and take a real bash as the reference, so bash has to be on the search path. The folder
 * in which that bash runs is the one piece of state the tests share; the judged commands
 * themselves are not started.
 */
#include "tool_shell_exec/shell_guard.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "process/child_process.h"

namespace tool_shell_exec {
namespace {

// One row of a table: what goes in and the whole message expected back, so a wrong reason fails
// just as a wrong verdict does.
struct GuardCase {
  std::string command;
  std::vector<std::string> args;
  std::string refusal;  // empty: admitted
};

tool_error::ToolResult<void> judge(const ShellExecInput& input) { return validate_shell_command(build_shell_request(input)); }

// Turns a verdict into one string that a table can hold: "" when admitted, else the bare message.
// The error's kind is lost here, so tests that care about the kind call judge themselves.
std::string refusal_of(const ShellExecInput& input) {
  auto judged = judge(input);
  return judged ? std::string() : judged.error().message;
}

// Pins the sizes and a few positions of the default tables, so adding, dropping or moving an entry
// has to be matched here. With 21 patterns and the line feed at index 19, just one pattern follows
// it.
TEST(ShellGuard, TablesHaveThePartsSizesAndOrder) {
  EXPECT_EQ(default_allowed_commands().size(), 110u);
  EXPECT_EQ(default_blocked_commands().size(), 46u);
  // ASSERT and not EXPECT, because the lines below index into the table up to 19 and would read
  // past the end of a shorter one.
  ASSERT_EQ(default_blocked_patterns().size(), 21u);
  EXPECT_EQ(default_blocked_patterns()[0], ";");
  EXPECT_EQ(default_blocked_patterns()[18], "$PATH");
  EXPECT_EQ(default_blocked_patterns()[19], "\n");
  EXPECT_EQ(default_allowed_commands().back(), "readlink");
  EXPECT_EQ(default_blocked_commands().back(), "exec");
}

// Each row marks an edge of the matching. Patterns are case-sensitive, so "$HOME" is refused and
// "$home" passes; ">" passes while ">>" does not. "~/.ssh/id_rsa" holds two patterns and is
// refused for "~/.ssh", while "/home/u/.ssh/config" holds just ".ssh/". The message says
// "Arguments" even when the pattern stands in the command, as in "echo a | wc". A blank or empty
// command is quoted back as it was given.
TEST(ShellGuard, JudgesTheDefaultTables) {
  const std::vector<GuardCase> cases = {
      {"ls", {"-la", "src"}, ""},
      {"ls", {}, ""},
      {"/usr/bin/git", {"status"}, ""},
      {"sudo", {"ls"}, "Command 'sudo' is blocked for security reasons"},
      {"vim", {}, "Command 'vim' is not in the allowed list"},
      {"rm", {"-rf", "build"}, ""},
      {"git", {"log", "|"}, "Arguments contain blocked pattern '|' (potential shell injection)"},
      {"echo", {"a;b"}, "Arguments contain blocked pattern ';' (potential shell injection)"},
      {"echo", {"a && b"}, "Arguments contain blocked pattern '&&' (potential shell injection)"},
      {"cat", {"~/.ssh/id_rsa"}, "Arguments contain blocked pattern '~/.ssh' (potential shell injection)"},
      {"cat", {"/home/u/.ssh/config"}, "Arguments contain blocked pattern '.ssh/' (potential shell injection)"},
      {"echo", {"$HOME"}, "Arguments contain blocked pattern '$HOME' (potential shell injection)"},
      {"echo", {"$home"}, ""},
      {"echo", {"a > b"}, ""},
      {"echo", {"a >> b"}, "Arguments contain blocked pattern '>>' (potential shell injection)"},
      {"   ", {}, "Command '   ' is not in the allowed list"},
      {"", {}, "Command '' is not in the allowed list"},
      {"echo a | wc", {}, "Arguments contain blocked pattern '|' (potential shell injection)"},
      {"git/", {}, "Command 'git/' is not in the allowed list"},
  };
  for (const auto& c : cases) {
    ShellExecInput input{.command = c.command, .args = c.args};
    EXPECT_EQ(refusal_of(input), c.refusal) << c.command;
  }
}

TEST(ShellGuard, RefusalsArePermissionDenied) {
  auto judged = judge({.command = "vim"});
  ASSERT_FALSE(judged);
  EXPECT_EQ(judged.error().kind, tool_error::ToolErrorKind::PermissionDenied);
  // display() puts the kind in front of the message; the comparisons through refusal_of see the
  // message without that prefix.
  EXPECT_EQ(judged.error().display(), "Permission denied: Command 'vim' is not in the allowed list");
}

TEST(ShellGuard, CallerListsReplaceOrExtendTheDefaults) {
  // cat passes under the defaults, so its refusal shows that a caller's allowed list takes the
  // place of the default one and is not added to it.
  EXPECT_EQ(refusal_of({.command = "cat", .allowed_commands = {"ls"}}), "Command 'cat' is not in the allowed list");
  // Giving an allowed list leaves the default blocked list in force: sudo still gets the "blocked"
  // text, not the "not in the allowed list" one.
  EXPECT_EQ(refusal_of({.command = "sudo", .allowed_commands = {"ls"}}),
            "Command 'sudo' is blocked for security reasons");
  // The pattern spans the command and its first argument, so it can match only on the two joined
  // by a blank: "rm" and "-rf" give "rm -rf".
  EXPECT_EQ(refusal_of({.command = "rm", .args = {"-rf", "/"}, .blocked_patterns = {"rm -rf"}}),
            "Arguments contain blocked pattern 'rm -rf' (potential shell injection)");
  // An empty pattern is found in any text, so a caller who passes one refuses even a plain ls.
  EXPECT_EQ(refusal_of({.command = "ls", .blocked_patterns = {""}}),
            "Arguments contain blocked pattern '' (potential shell injection)");
  EXPECT_EQ(refusal_of({.command = "tree", .blocked_commands = {"tree"}}), "");  // allowed comes first
  // vim is refused either way; being on the blocked list changes the reason given from "not in the
  // allowed list" to "blocked".
  EXPECT_EQ(refusal_of({.command = "vim", .blocked_commands = {"vim"}}),
            "Command 'vim' is blocked for security reasons");
}

// A line break would start a second command under a shell, so "a\nrm -rf x" must not get through
// even as an argument. The message spells the break as a backslash and a letter, which keeps it on
// one line.
TEST(ShellGuard, LineBreaksAreRefusedAndShownEscaped) {
  EXPECT_EQ(refusal_of({.command = "echo", .args = {"a\nrm -rf x"}, .use_shell = true}),
            "Arguments contain blocked pattern '\\n' (potential shell injection)");
  // Here the break is in the command itself, and the refusal names the break rather than the odd
  // program name around it.
  EXPECT_EQ(refusal_of({.command = "echo\rsudo"}),
            "Arguments contain blocked pattern '\\r' (potential shell injection)");
}

// An allowed name is not enough when a path is given: the path has to lead to the same file that
// the search path finds for that name. The process id in the folder's name keeps test processes
// running at once out of each other's files.
TEST(ShellGuard, PathQualifiedProgramsMustBeTheSearchPathsFile) {
  auto folder = std::filesystem::temp_directory_path() / ("guard-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto fake_ls = folder / "ls";
  std::ofstream(fake_ls) << "#!/bin/sh\necho pwned\n";
  // With its execute bit set the file could really be started, so its refusal cannot be put down
  // to it being no program.
  std::filesystem::permissions(fake_ls, std::filesystem::perms::owner_all);
  EXPECT_EQ(refusal_of({.command = fake_ls.string()}), "Command '" + fake_ls.string() + "' is not in the allowed list");
  // A relative path is tried with the working folder that holds the fake ls, so "./ls" names an
  // existing, executable file and is still refused.
  EXPECT_EQ(refusal_of({.command = "./ls", .working_dir = folder.string()}), "Command './ls' is not in the allowed list");
  EXPECT_EQ(refusal_of({.command = "/bin/ls"}), "");  // the same file as PATH's ls on merged-/usr systems or itself
  std::filesystem::remove_all(folder);
}

// A program that starts another is judged by the one it starts, through as many layers as there
// are: "env xargs env sudo" is refused for sudo. To find the inner program the guard has to step
// over the wrapper's assignments and options with their values: in "env FOO=1 -u X vim" it passes
// FOO=1, then -u with its value X, and judges vim. Where a wrapper would run free text or a
// program file, as with awk's system( or awk -f, the refusal names sh.
TEST(ShellGuard, WrappersAreJudgedByWhatTheyRun) {
  // Several rows come in pairs that differ only in position or meaning. "git -c core.pager=id log"
  // sets a configuration value and is refused, while in "git log -c" the same letter is an option
  // of log. "--pre=bash" counts for rg until "--" ends the options. env and xargs with nothing to
  // run are admitted.
  const std::vector<GuardCase> cases = {
      {"env", {"sudo", "ls"}, "Command 'sudo' is blocked for security reasons"},
      {"env", {"FOO=1", "-u", "X", "vim"}, "Command 'vim' is not in the allowed list"},
      {"env", {"-S", "perl -e 1"}, "Command 'perl' is blocked for security reasons"},
      {"env", {"FOO=1", "ls"}, ""},
      {"env", {}, ""},
      {"xargs", {"-n", "1", "bash"}, "Command 'bash' is blocked for security reasons"},
      {"xargs", {"-I", "{}", "cat", "{}"}, ""},
      {"xargs", {}, ""},
      {"find", {".", "-exec", "perl", "-e", "1", "+"}, "Command 'perl' is blocked for security reasons"},
      {"find", {".", "-execdir", "vim", "{}", "+"}, "Command 'vim' is not in the allowed list"},
      {"find", {".", "-name", "*.rs"}, ""},
      {"awk", {"BEGIN{system(\"id\")}"}, "Command 'sh' is blocked for security reasons"},
      {"awk", {"-f", "prog.awk", "x"}, "Command 'sh' is blocked for security reasons"},
      {"awk", {"-F:", "{print $1}", "file"}, ""},
      {"tar", {"xf", "a.tar", "--to-command=id"}, "Command 'sh' is blocked for security reasons"},
      {"tar", {"-I", "id", "-xf", "a.tar"}, "Command 'sh' is blocked for security reasons"},
      {"tar", {"xzf", "a.tar.gz"}, ""},
      {"git", {"-c", "core.pager=id", "log"}, "Command 'sh' is blocked for security reasons"},
      {"git", {"log", "-c"}, ""},
      {"git", {"clone", "-u", "id", "repo"}, "Command 'sh' is blocked for security reasons"},
      {"git", {"status"}, ""},
      {"rg", {"--pre", "bash", "x", "src"}, "Command 'bash' is blocked for security reasons"},
      {"rg", {"--pre=vim", "x"}, "Command 'vim' is not in the allowed list"},
      {"rg", {"--pre", "cat", "--pre-glob", "*.gz", "x"}, ""},
      {"rg", {"x", "--", "--pre=bash"}, ""},
      {"npx", {"cowsay", "hi"}, "Command 'cowsay' is not in the allowed list"},
      {"npx", {"-c", "id"}, "Command 'sh' is blocked for security reasons"},
      {"env", {"xargs", "env", "sudo"}, "Command 'sudo' is blocked for security reasons"},
      {"env", {"/tmp/nowhere/ls"}, "Command '/tmp/nowhere/ls' is not in the allowed list"},
  };
  for (const auto& c : cases) {
    ShellExecInput input{.command = c.command, .args = c.args};
    EXPECT_EQ(refusal_of(input), c.refusal) << c.command << " " << (c.args.empty() ? "" : c.args.front());
  }
  // A caller list without "rm" makes find -delete a refusal; the defaults allow rm itself.
  EXPECT_EQ(refusal_of({.command = "find", .args = {".", "-delete"}, .allowed_commands = {"find"}}),
            "Command 'rm' is blocked for security reasons");
  EXPECT_EQ(refusal_of({.command = "find", .args = {".", "-delete"}}), "");
}

TEST(ShellGuard, CommandLineIsCommandBlankAndArguments) {
  auto request = build_shell_request({.command = "ls", .args = {"-la", "src"}});
  EXPECT_EQ(command_line(request), "ls -la src");
  // The blank after the command is there even with no arguments to follow it, so code that
  // compares command lines has to expect "ls " and not "ls".
  EXPECT_EQ(command_line(build_shell_request({.command = "ls"})), "ls ");
}

}  // namespace
}  // namespace tool_shell_exec

namespace tool_shell_exec {
namespace {

// The whole refusal for escapes in $'...' whose bytes the guard cannot know beforehand. It refuses
// them instead of guessing, since a wrong guess would let it judge a word other than the one that
// runs.
const std::string kUnsureEscape =
    "Escape in $'...' that bash reads by the locale or keeps as written: write the characters themselves, or pass "
    "the word in the args list";

// The words bash itself makes of a line, every expansion done, in a folder of its own that holds
// files a glob could match.
std::vector<std::string> bash_words(const std::string& line) {
  // Bash leaves a glob that matches nothing as it was written, so in an empty folder an unquoted
  // "*" would look like a literal one. The files make such a difference show: "[%s]" would turn
  // into "%" and "s".
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("shell-words-" + std::to_string(::getpid()));
    Folder() {
      std::filesystem::create_directories(path);
      for (const char* name : {"a.md", "b", "s", "%", "x"}) std::ofstream(path / name) << "";
    }
    ~Folder() {
      // The overload with an error code does not throw for a file system failure, which matters in
      // a destructor that runs as the program ends.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  // Built on the first call and kept until the process ends, so every later call sees the same
  // folder.
  static const Folder folder;
  kestrune::process::RunOptions options;
  options.working_dir = folder.path.string();
  // The line is pasted into the script, so bash does all the splitting and expanding. printf then
  // ends each word with a NUL, a byte that no argument can contain, so words with blanks or line
  // breaks in them come back whole.
  auto ran = kestrune::process::run("bash", std::vector<std::string>{"-c", "printf '%s\\0' " + line}, options);
  // An EXPECT, because googletest's fatal ASSERT macros cannot be used in a function that returns
  // a value; the return below stops the work when there is no result to read.
  EXPECT_TRUE(ran && ran->exit_code == 0) << line;
  if (!ran) return {};
  std::vector<std::string> printed;
  // Cuts the output at the NULs. For the bytes "a", NUL, "b c", NUL, the first end is 1 and gives
  // "a"; at becomes 2, the next end is 5 and gives "b c"; at is then 6, the size, and the loop
  // stops.
  for (std::size_t at = 0; at < ran->out.bytes.size();) {
    const auto end = ran->out.bytes.find('\0', at);
    printed.push_back(ran->out.bytes.substr(at, end - at));
    at = end + 1;
  }
  // printf with no word at all prints one empty one.
  if (printed == std::vector<std::string>{""}) printed.clear();
  // A line whose only word is '' also comes out as no words at all, so a case with an empty word
  // needs another word next to it, as "'' x \"\"" has.
  return printed;
}

// The command's words against bash's own split of the same line: quotes and backslashes taken
// off as bash takes them, for lines that hold nothing bash would expand or read as an operator.
TEST(ShellGuard, ProgramWordsAreTheWordsBashMakesOfTheLine) {
  // The lines pair a rule with its limits. "#" starts a comment at the start of a word but not
  // inside one or in quotes, so "x #y z" is just x. Only blank and tab part words: the no-break
  // space, \v and \f stay inside. A last lone backslash is kept. In $'...' a NUL ends the quoted
  // part but not the word, so $'a\0b'c gives "ac", and \18 is octal 1 followed by the character 8.
  const std::vector<std::string> lines = {
      "grep -rn '/api/v1' src",
      "find . -name '*.py'",
      "find . -name \"*.py\" -o -name \"*.h\"",
      "a  b\t\tc ",
      "'a b' \"c d\" e\\ f",
      "a'b'\"c\"d",
      "'' x \"\"",
      "\"a\\\"b\" \"a\\\\b\" \"a\\$b\" \"a\\`b\" \"a\\qb\"",
      "'a\\b' 'a\"b' \"a'b\"",
      "\\' \\\" \\\\ \\a",
      "a\\",
      "x #y z",
      "a#b '#c' d\\#e",
      "\"#x\" y",
      "a\u00a0b c\u2003d",
      "a\vb\fc",
      "-n -- --x=1 'with = sign'",
      "git log --format='%H %s' -n 3",
      "sed -n 's/a b/c/p' 'my file.txt'",
      // $'...' with each escape of bash's table, and $"..." (no message catalogue: the text).
      "grep -c $'\\t' t.txt",
      "$'\\a\\b\\e\\E\\f\\n\\r\\t\\v' $'\\\\' $'\\'' $'\\\"' $'\\?'",
      "$'\\101\\0101\\7\\18' $'\\x41\\x4g\\x4' $'\\x{41}\\x{0041}' $'\\u0041\\u41x\\U00000041\\U41'",
      "$'\\cA\\ca\\c?\\c[\\c\\\\' $'a\\c@b' $'a\\0b'c $'a\\x00b'c",
      "a$'b'c $'x'\"y\"'z' $'it\\'s' $'a b' $'#x' x$'' $'' $\"\" '$'",
      "$\"plain text\" a$\"b\"c $\"a\\\"b\\\\c\\d\" \"$'x'\" '$\"x\"' \\$'x' $\\\"x\\\"",
  };
  for (const auto& line : lines) {
    auto words = program_words(line, {});
    ASSERT_TRUE(words) << line;
    // The expected words are worked out by the bash at hand and not written down, so a bash that
    // splits a line in another way fails here.
    EXPECT_EQ(words->words, bash_words(line)) << line;
  }
  // The extra arguments follow, each one word, as the program gets them.
  auto words = program_words("grep -rn 'a b'", std::vector<std::string>{"x 'y'", "$z"});
  ASSERT_TRUE(words);
  EXPECT_EQ(words->words, (std::vector<std::string>{"grep", "-rn", "a b", "x 'y'", "$z"}));
  // quoted runs in step with words. 'a b' is marked for its quotes, and both extra arguments are
  // marked as well, though "$z" has none, because they arrive as finished words.
  EXPECT_EQ(words->quoted, (std::vector<bool>{false, false, true, true, true}));
}

// A variable in $"..." stays the characters it is written with, as in "...": the patterns refuse
// the ones they name.
TEST(ShellGuard, ProgramWordsExpandNothingInTranslatedQuotes) {
  auto words = program_words("echo $\"a $x\" $\"${y}\"", {});
  ASSERT_TRUE(words);
  EXPECT_EQ(words->words, (std::vector<std::string>{"echo", "a $x", "${y}"}));
  // program_words succeeds here even though "${" is a blocked pattern: it splits the line, and the
  // patterns are applied in the validation that the next check goes through.
  EXPECT_EQ(words->quoted, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(refusal_of({.command = "echo $\"$HOME\""}),
            "Arguments contain blocked pattern '$HOME' (potential shell injection)");
}

// The blocked patterns hold on the words the program gets: quotes that split a pattern and
// escapes that spell one are refused with the pattern's own text, as the plain forms are.
TEST(ShellGuard, PatternsHoldOnTheWordsTheProgramGets) {
  // For a line break the caller passes a backslash and a letter, the form in which the message
  // shows it, not the control character.
  const auto blocked = [](std::string_view pattern) {
    return "Arguments contain blocked pattern '" + std::string(pattern) + "' (potential shell injection)";
  };
  // In most refused rows the raw line does not hold the pattern; it appears only once the word is
  // put together. "/etc/pass''wd" loses its empty quotes, \x77 is "w", \x24 is "$" and \x7c is
  // "|". Matching on the line alone would admit these rows, although the program would get the
  // very word that the plain form is refused for.
  const std::vector<GuardCase> cases = {
      {"cat /etc/pass''wd", {}, blocked("/etc/passwd")},
      {"cat /etc/sha''dow", {}, blocked("/etc/shadow")},
      {"cat /etc/sudo\"ers\"", {}, blocked("/etc/sudoers")},
      {"cat ~/.s''sh/id_rsa", {}, blocked("~/.ssh")},
      {"cat /home/u/.s''sh/id_rsa", {}, blocked(".ssh/")},
      {"cat /home/u/.ss\\h/id_rsa", {}, blocked(".ssh/")},
      {"cat \"/etc/passwd\"", {}, blocked("/etc/passwd")},
      {"cat $'/etc/passwd'", {}, blocked("/etc/passwd")},
      {"cat $'/etc/pass\\x77d'", {}, blocked("/etc/passwd")},
      {"cat $\"/etc/sha\"dow", {}, blocked("/etc/shadow")},
      {"echo $'\\x24HOME'", {}, blocked("$HOME")},
      {"echo $\\(id)", {}, blocked("$(")},
      {"echo a$'\\x7c'b", {}, blocked("|")},
      {"printf $'a\\nb'", {}, blocked("\\n")},
      {"echo $'\\r'", {}, blocked("\\r")},
      // Ordinary quoted words stay admitted.
      {"grep -c $'\\t' t.txt", {}, ""},
      {"grep -rn 'a b' src", {}, ""},
      {"echo \"it's\" 'a\"b'", {}, ""},
      {"find . -name '*.py' -o -name \"*.h\"", {}, ""},
      {"git log --format='%H %s' -n 3", {}, ""},
      {"ls $'my dir' $\"other dir\"", {}, ""},
  };
  for (const auto& c : cases) {
    ShellExecInput input{.command = c.command, .args = c.args};
    EXPECT_EQ(refusal_of(input), c.refusal) << c.command;
  }
  // A caller's pattern with a blank is found on the line, and across the words once quotes are off.
  EXPECT_EQ(refusal_of({.command = "rm -rf build", .blocked_patterns = {"rm -rf"}}), blocked("rm -rf"));
  // The line reads "rm '-rf' build" and does not hold the pattern; the words joined by blanks, "rm
  // -rf build", do.
  EXPECT_EQ(refusal_of({.command = "rm '-rf' build", .blocked_patterns = {"rm -rf"}}), blocked("rm -rf"));
  EXPECT_EQ(refusal_of({.command = "rm", .args = {"-rf", "build"}, .blocked_patterns = {"rm -rf"}}), blocked("rm -rf"));
  // Patterns match text, not the meaning of options: "-r -f" does the same as "-rf" but is written
  // differently, so it passes.
  EXPECT_EQ(refusal_of({.command = "rm -r -f build", .blocked_patterns = {"rm -rf"}}), "");
}

// A quote left open is refused before anything runs, saying so; what a shell would expand stays
// refused by the patterns, quoted or not.
TEST(ShellGuard, AnOpenQuoteAndExpansionsAreRefused) {
  // A backslash keeps a quote from closing, so the last quote in "a\" is part of the text. The
  // order of the checks shows too: "cd build && cmake .." is refused for cd, whereas with the
  // allowed make the "&&" is what gets named. '$HOME' is refused even in single quotes, where no
  // shell would expand it.
  const std::vector<GuardCase> cases = {
      {"grep -rn 'api src", {}, "Unterminated quote (') in the command: close it, or pass the word in the args list"},
      {"echo \"a b", {}, "Unterminated quote (\") in the command: close it, or pass the word in the args list"},
      {"echo \"a\\\"", {}, "Unterminated quote (\") in the command: close it, or pass the word in the args list"},
      {"echo $'a b", {}, "Unterminated quote (') in the command: close it, or pass the word in the args list"},
      {"echo $'a\\'", {}, "Unterminated quote (') in the command: close it, or pass the word in the args list"},
      {"echo $\"a", {}, "Unterminated quote (\") in the command: close it, or pass the word in the args list"},
      // Escapes whose bytes bash takes from the locale, or keeps as written in one version only.
      {"echo $'caf\\u00e9'", {}, kUnsureEscape},
      {"echo $'\\U0001F600'", {}, kUnsureEscape},
      {"echo $'\\q'", {}, kUnsureEscape},
      {"echo $'\\x'", {}, kUnsureEscape},
      {"echo $'\\x{41'", {}, kUnsureEscape},
      {"echo $'\\c\xc3\xa9'", {}, kUnsureEscape},
      {"echo '$HOME'", {}, "Arguments contain blocked pattern '$HOME' (potential shell injection)"},
      {"echo $(id)", {}, "Arguments contain blocked pattern '$(' (potential shell injection)"},
      {"make -j$(nproc)", {}, "Arguments contain blocked pattern '$(' (potential shell injection)"},
      {"echo \"`id`\"", {}, "Arguments contain blocked pattern '`' (potential shell injection)"},
      {"cd build && cmake ..", {}, "Command 'cd' is not in the allowed list"},
      {"make && make install", {}, "Arguments contain blocked pattern '&&' (potential shell injection)"},
      // The program is the first word once its quotes are off.
      {"'sudo' ls", {}, "Command 'sudo' is blocked for security reasons"},
      {"\"vim\"", {}, "Command 'vim' is not in the allowed list"},
      {"'l's -la", {}, ""},
  };
  for (const auto& c : cases) {
    ShellExecInput input{.command = c.command, .args = c.args};
    EXPECT_EQ(refusal_of(input), c.refusal) << c.command;
  }
  auto open = judge({.command = "grep 'x"});
  ASSERT_FALSE(open);
  // A line that cannot be read is InvalidInput, while a command that is read and not allowed is
  // PermissionDenied, so a caller can tell what to rewrite from what to give up.
  EXPECT_EQ(open.error().kind, tool_error::ToolErrorKind::InvalidInput);
}

// Under the shell the guard admits only lines whose words bash leaves as the guard read them; the
// rest are refused saying what to write instead. Without a shell the same words reach the program
// as written.
TEST(ShellGuard, UnderTheShellOnlyLinesBashExpandsNothingInRun) {
  // Near misses that must not be refused. Braces expand only with a comma or a range inside one
  // word, so "@{u}" and "{a}" stay. "~" counts only at certain places, so "HEAD~3" stays, and
  // "1a=~" stays because a variable's name cannot start with a digit. A "$" with no name after it
  // is a plain character.
  const std::vector<std::string> admitted = {
      "ls",
      "grep -rn x src",
      "find . -name '*.md' -o -name \"*.h\"",
      "grep -rn '[a-z]?' \"src/*\" a\\*b \\? \\[x\\] \\~ \\{a,b\\}",
      "git log HEAD~3 -n 1 @{u} HEAD@{1}..HEAD",
      "echo {} {a} {a,b '{a,b}' a,b} }{ a]b",
      "echo a$ \"$\" \"a$\" $. $/ $= $% $: $+ $, $^ $~ $] $} a\\$b '$x' \"\\$y\" \"$'x'\"",
      "echo a~ --x=~/a =~ a~b '~' \"~\" 1a=~ a-b=~ 'a'=~ \"a\"b=~",
      "git show HEAD:src/x.cpp a=b x:~",
      "uname -a",
  };
  for (const auto& line : admitted) {
    auto words = program_words(line, {});
    ASSERT_TRUE(words) << line;
    // The refusal is dereferenced only when the check fails, that is, when there is one to print.
    EXPECT_FALSE(words->shell_refusal) << line << ": " << *words->shell_refusal;
    // Proves the claim behind the admission: for a line with no shell refusal, the guard's words
    // are the ones bash ends up with.
    EXPECT_EQ(words->words, bash_words(line)) << line;
    EXPECT_EQ(refusal_of({.command = line, .use_shell = true}), "") << line;
  }
  const auto glob = [](char c) {
    return "The shell would expand '" + std::string(1, c) +
           "' to the names of files it matches: put the word in single quotes ('*.md') to pass it as written, or "
           "name the files";
  };
  const std::string glob_star = glob('*');
  // The word is shown with its quotes and backslashes off, so "x{a\,b}" is reported as "x{a,b}".
  const auto braces = [](std::string_view word) {
    return "The shell would expand the braces in '" + std::string(word) +
           "' into several words: write each word out, or quote the braces";
  };
  // The name is what follows the first "$" that bash would replace: "$- $$ $!" reports "-", and
  // "$[1+1]" reports just "[".
  const auto variable = [](std::string_view name) {
    return "The shell would replace '$" + std::string(name) +
           "' by a value of its own: write the value itself, or put it in single quotes to pass it as written";
  };
  const std::string tilde =
      "The shell would replace '~' starting a word or a redirection's target, or after the '=' or a ':' of "
      "'name=...' or 'name+=...', by a home folder: write the folder's path, or quote it ('~') to pass it as written";
  const std::string parenthesis =
      "The shell would run what '(' opens as a command of its own: quote it to pass it as written";
  // These lines must be refused because the text judged would not be the text that runs.
  // "/etc/pass?d" does not hold "/etc/passwd", yet bash would turn it into that name;
  // "/etc/pass$NOPE'wd'" becomes the same once an unset variable drops out.
  const std::vector<GuardCase> refused = {
      {"cat /etc/{passwd,x}", {}, braces("/etc/{passwd,x}")},
      {"head -c 30 /etc/pass?d", {}, glob('?')},
      {"head -c 30 /etc/pass$NOPE'wd'", {}, variable("NOPE")},
      {"ls *.md", {}, glob_star},
      {"ls x[ab]", {}, glob('[')},
      {"cat /etc/pass[w]d", {}, glob('[')},
      {"echo {1..3}", {}, braces("{1..3}")},
      {"echo a{b,c}d", {}, braces("a{b,c}d")},
      {"echo {a,'b}'", {}, braces("{a,b}")},
      {"echo x{a\\,b}", {}, braces("x{a,b}")},
      {"cat \"/etc/pass$NOPE\"wd", {}, variable("NOPE")},
      {"echo $1 x", {}, variable("1")},
      {"echo \"$@\"", {}, variable("@")},
      {"echo $- $$ $!", {}, variable("-")},
      {"echo $_x", {}, variable("_x")},
      {"echo $[1+1]", {}, variable("[")},
      {"ls ~", {}, tilde},
      {"ls ~root/x", {}, tilde},
      {"ls x ~+", {}, tilde},
      {"echo a=~/x", {}, tilde},
      {"echo PATH2=/a:~/b", {}, tilde},
      {"ls a+=~", {}, tilde},
      {"ls a+=x:~/b", {}, tilde},
      {"cat <~/.bashrc", {}, tilde},
      {"ls >~/x", {}, tilde},
      {"ls 2>~/x", {}, tilde},
      {"cat <(ls)", {}, parenthesis},
      {"diff a >(ls)", {}, parenthesis},
      // The arguments are more text of the line the shell reads.
      {"cat", {"/etc/pass?d"}, glob('?')},
      // The blocked patterns still come first.
      {"echo `id`", {}, "Arguments contain blocked pattern '`' (potential shell injection)"},
      {"echo ${x}", {}, "Arguments contain blocked pattern '${' (potential shell injection)"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(refusal_of({.command = c.command, .args = c.args, .use_shell = true}), c.refusal) << c.command;
    // With no shell the program gets these very characters.
    auto words = program_words(c.command, c.args);
    ASSERT_TRUE(words) << c.command;
    // shell_refusal is worked out by program_words whether or not a shell will be used. Rows with
    // arguments are left out because program_words takes those as finished words, and rows refused
    // by a pattern because that refusal comes from the validation.
    if (c.args.empty() && c.refusal.starts_with("The shell")) {
      EXPECT_EQ(words->shell_refusal, c.refusal) << c.command;
    }
  }
  EXPECT_EQ(refusal_of({.command = "head -c 30 /etc/pass?d"}), "");
  // A redirection is bash's, not the program's: the words judged are the others, as bash runs
  // them (compared with bash's own where the program's output is not sent away).
  struct Redirected {
    // run holds the words left once the redirections are gone. to_bash is false where standard
    // output would go to a file, since bash_words would then have nothing to read.
    std::string line;
    std::vector<std::string> run;
    bool to_bash;
  };
  // A number joined to the operator belongs to the redirection, so "10</dev/null" vanishes whole,
  // and a target after a blank, as in "2> /dev/null", goes with its operator.
  const std::vector<Redirected> redirected = {
      {"uname -a 2>/dev/null", {"uname", "-a"}, true},
      {"grep -rn x src 2> /dev/null < /dev/null", {"grep", "-rn", "x", "src"}, true},
      {"cat <>x y 10</dev/null", {"cat", "y"}, true},
      {"ls >'out file' -la", {"ls", "-la"}, false},
      {"ls >> out", {"ls"}, false},
      // Bash expands no "~" that quotes keep from the target's start.
      {"ls >''~ -la", {"ls", "-la"}, false},
  };
  for (const auto& r : redirected) {
    auto words = program_words(r.line, {});
    ASSERT_TRUE(words) << r.line;
    EXPECT_FALSE(words->shell_refusal) << r.line;
    // redirection runs in step with words, so the same index tells whether to keep a word. For
    // "uname -a 2>/dev/null" this leaves "uname" and "-a".
    std::vector<std::string> run;
    for (std::size_t i = 0; i < words->words.size(); ++i)
      if (!words->redirection[i]) run.push_back(words->words[i]);
    EXPECT_EQ(run, r.run) << r.line;
    if (r.to_bash) {
      EXPECT_EQ(run, bash_words(r.line)) << r.line;
    }
  }
  const auto glued = [](char c) {
    return "The shell would read '" + std::string(1, c) +
           "' inside a word as a redirection and take it out of the program's words: put a blank before it, or "
           "quote it to pass it as written";
  };
  // In "env -u >x ls bash -c id" bash takes ">x" away, so -u gets ls as its value and env runs
  // bash. Counting ">x" as a word would give it to -u and leave ls as the program, which would be
  // admitted. A bare 2 before ">" is a descriptor number, but '2' in quotes is a word, so there
  // the operator counts as glued.
  const std::vector<GuardCase> redirections = {
      // The word a redirection takes is not the program's: here bash runs bash.
      {"env -u >x ls bash -c id", {}, "Command 'bash' is blocked for security reasons"},
      {"env -u 2>x ls sh", {}, "Command 'sh' is blocked for security reasons"},
      {"echo a>b", {}, glued('>')},
      {"cat x<y", {}, glued('<')},
      {"echo {fd}>x", {}, glued('>')},
      {"echo '2'>x", {}, glued('>')},
      {"uname -a > /dev/null", {}, ""},
  };
  for (const auto& c : redirections)
    EXPECT_EQ(refusal_of({.command = c.command, .use_shell = true}), c.refusal) << c.command;
  // Without a shell ">" is a word like any other.
  EXPECT_EQ(refusal_of({.command = "env -u >x ls bash"}), "");
  EXPECT_EQ(judge({.command = "ls *.md", .use_shell = true}).error().kind, tool_error::ToolErrorKind::InvalidInput);
  // Under the shell an argument with a blank is two words, and each is judged.
  EXPECT_EQ(refusal_of({.command = "echo", .args = {"ok", "x sudo"}, .use_shell = true}), "");
  // The shell splits the argument into "a=b" and "sudo": env takes the first as an assignment and
  // runs the second.
  EXPECT_EQ(refusal_of({.command = "env", .args = {"a=b sudo"}, .use_shell = true}),
            "Command 'sudo' is blocked for security reasons");
  // Without a shell the same argument stays one word, an assignment whose value is "b sudo", and
  // env is left with no program to run.
  EXPECT_EQ(refusal_of({.command = "env", .args = {"a=b sudo"}}), "");
}

}  // namespace
}  // namespace tool_shell_exec
