// The guard's reading of shell words against bash itself: every word of a generated table is
// read by the guard and printed by `bash -c "printf '%s\0' WORDS"` in a scratch project. The
// guard's words must be bash's, or the command must be asked and never remembered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include "commands/permissions/approval_requests.h"
#include "commands/permissions/command_reading.h"
#include "commands/permissions/tool_guards.h"
#include "commands/permissions/word_expansion.h"
#include "support/printed_words.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// One row: what stands before the printf (commands of the same line), the words, and whether the
// guard must read them itself rather than ask.
struct BashRow {
  std::string before;
  std::string words;
  bool reads = false;
};

std::string single_quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// What bash hands printf, run in `project` with `home` as HOME; nothing when bash fails.
std::optional<Words> bash_words(const std::string& line, const fs::path& project, const fs::path& home) {
  return kestrune::testing::printed_words("cd " + single_quoted(project.string()) + " && HOME=" +
                                          single_quoted(home.string()) + " bash -c " + single_quoted(line) +
                                          " 2>/dev/null");
}

// What the guard reads printf is handed: its words after the format, each expanded as the guard
// expands it; nothing when the guard cannot tell.
std::optional<Words> guard_words(const std::string& line, const fs::path& project) {
  const auto runs = programs_of_line(line);
  if (runs.empty() || runs.back().program != "printf") return std::nullopt;
  const ProgramRun& run = runs.back();
  const std::string folder = project.string() + "/";
  Words words;
  for (std::size_t i = 2; i < run.words.size(); ++i) {
    if (!run.marks[i].expands) {
      words.push_back(run.words[i]);
      continue;
    }
    ReadBudget budget;
    auto names = expand_word(run.words[i], project.string(), budget);
    if (!names) return std::nullopt;
    for (auto& name : *names) words.push_back(name.starts_with(folder) ? name.substr(folder.size()) : name);
  }
  return words;
}

std::string shown(const Words& words) {
  std::string text;
  for (const auto& word : words) {
    text += '[';
    for (unsigned char c : word) {
      if (c >= 0x20 && c < 0x7f) text += static_cast<char>(c);
      else text += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    }
    text += ']';
  }
  return text;
}

std::vector<BashRow> table() {
  std::vector<BashRow> rows;
  const auto add = [&](std::string words, bool reads, std::string before = {}) {
    rows.push_back({std::move(before), std::move(words), reads});
  };
  // Every escape of $'...', alone, between other characters, and as text in double quotes.
  const std::vector<std::string> ascii_escapes = {
      "\\a",   "\\b",    "\\e",    "\\E",    "\\f",     "\\n",      "\\r",    "\\t",     "\\v",    "\\\\",
      "\\'",   "\\\"",   "\\?",    "\\0",    "\\7",     "\\07",     "\\101",  "\\1011",  "\\400",  "\\777",
      "\\x4",   "\\x41",   "\\x414",   "\\xFF",   "\\x00",  "\\xAz",
      "\\u4",   "\\u41",  "\\u041", "\\u0041", "\\u00411", "\\u002e", "\\u0000",
      "\\U41", "\\U0000002e", "\\U00000041a", "\\U0000007F", "\\ca", "\\cA", "\\cz", "\\c?", "\\c@", "\\c[",
      "\\c\\\\", "\\c\\x", "\\c\\'", "\\c1", "\\c}", "\\1", "\\u007f",
      // Braced hex: every digit counts, the low byte is the character.
      "\\x{2e}", "\\x{41}", "\\x{4}", "\\x{041}", "\\x{0041}", "\\x{12345}", "\\x{1FFFFFFFF41}", "\\x{e9}",
      "\\x{100}", "\\x{141}", "\\x{fff}", "\\x{00000000000000000000041}", "\\x{41}}", "\\x{41}{", "\\x{0}"};
  for (const auto& escape : ascii_escapes) {
    add("$'" + escape + "'", true);
    add("x$'a" + escape + "z'y", true);
    add("\"$'" + escape + "'\"", false);
  }
  // What is no escape of bash 5.2's table, or lacks its digits or its closing brace: bash keeps it
  // as written, or decodes part of it, as its version has it. The guard asks.
  for (const std::string escape : {"\\8", "\\9", "\\x", "\\xg", "\\u", "\\ug", "\\U", "\\q", "\\z", "\\ ",
                                   "\\x{", "\\x{}", "\\x{g}", "\\x{41", "\\x{2e", "\\x{ 41}", "\\x{41g}", "\\x{-1}",
                                   "\\x{{41}", "\\u{41}", "\\U{41}", "\\{", "\\$", "\\&", "\\%"}) {
    add("$'" + escape + "'", false);
    add("x$'a" + escape + "z'y", false);
  }
  add("$'\\c'", false);
  add("$'a\\c'", false);
  // "\c" before every byte but the quote that ends the text (and "\c\\" for the backslash): the
  // control character, or for 0x01 and 0x7f a 0x01 and the byte itself; asked where the
  // locale's upper case decides (bytes past ASCII, and "i", a Turkish single-byte locale's İ).
  for (int byte = 1; byte < 256; ++byte) {
    if (byte == '\'') continue;
    const std::string escape = "\\c" + std::string(1, static_cast<char>(byte)) + (byte == '\\' ? "\\" : "");
    const bool reads = byte < 0x80 && byte != 'i';
    add("$'" + escape + "'", reads);
    add("x$'a" + escape + "z'y", reads);
  }
  // The bytes bash keeps behind a 0x01 of its own in its input, as they are written anywhere.
  for (const std::string byte : {"\x01", "\x7f"})
    for (const std::string& words : {"a" + byte + "b", "'a" + byte + "b'", "\"a" + byte + "b\"", "$'a" + byte + "b'",
                                    "a\\" + byte + "b", "\"a\\" + byte + "b\"", byte + "*", "x" + byte})
      add(words, true);
  // Escapes whose bytes depend on the locale or on bash's version.
  for (const std::string escape : {"\\u00e9", "\\u20AC", "\\U0001F600", "\\U110000", "\\ud800", "\\c\xc3\xa9", "\\u0080"})
    add("$'a" + escape + "b'", false);
  // A character of value zero ends the text of $'...'.
  for (const std::string words : {"$'a\\0b'c", "$'a\\x00b'c", "$'a\\u0000b'c", "$'\\c@x'y", "x$'\\400'y"}) add(words, true);
  // The words the issue found read as text.
  add("$'\\u002e\\u002e/O/canary.txt'", false);
  add("$'.\\u0065nv'", false);
  add("$'\\u0072m' -rf $'\\u002f'", false);
  add("$'\\x2e\\x2e/x' $'\\056env'", false);
  add("$'\\x{2e}\\x{2e}/O/canary.txt'", false);
  add("$'\\x{2e}env'", false);
  add("$'\\x{72}m' -rf $'\\x{2f}'", false);

  // Quoting.
  for (const std::string words :
       {"plain", "'a b'", "\"a b\"", "a\\ b", "\"a\\\"b\"", "\"a\\\\b\"", "\"a\\qb\"", "'a'\"b\"c", "\"\"", "''",
        "\\\\", "\\'", "\"'\"", "'\"'", "$'\\''x", "\"a\nb\"", "a\\\nb", "'a\\nb'", "\"\\n\"", "\\n", "\"a'b\"",
        "'a\"b'", "\\#a", "a#b", "\"#\"", "a #b", "''x''", "a''''b", "\"a\"'b'$'c'", "\\\"",
        "a=b", "a[0]=x", "--opt=v", "-", "--", "!a", "a!b"})
    add(words, true);
  for (const std::string words : {"x\\", "'a\nb' \\", "\"\\$\"", "\"a\\$b\"", "\"a\\`b\"", "$\"abc\"", "$\"a b\"x"}) add(words, false);

  // Parameters, substitutions and arithmetic: never read, so asked.
  for (const std::string words :
       {"$x", "${x}", "$1", "$@", "\"$@\"", "$*", "$#", "$?", "$$", "$!", "$-", "$0", "${x:-a}", "${#x}", "\"${x}\"",
        "${HOME}", "$HOME", "\"$HOME\"", "a$", "$%", "${x:-'}'}", "\"${x:-'}'}\"", "${x:-{}a}", "$((1+2))",
        "$(echo a)", "`echo a`", "\"$(echo a b)\"", "~$x", "-$x", "--~$x", "-f$x", "--a=$x", "'-^'$x,=", "<(true)", "${x:-$(echo a)}", "`echo \\`echo a\\``"})
    add(words, false);

  // Braces.
  for (const std::string words :
       {"{a,b}", "{1..3}", "{a..c}", "{1..10..3}", "{a,b}{c,d}", "{a,{b,c}}", "{,a}", "{a}", "{}", "x{a,b}",
        "'x'{a,b}", "\"{a,b}\"", "{a'b',c}", "x{a..c}y", "{01..03}", "{-1..1}", "{a..z..5}", "\\{a,b\\}",
        "{a,b", "{1..3}{a,b}", "{a,b}.txt", "{3..1}", "{1..1}", "{,}", "{f..a}", "{Z..X}", "{a..k..3}", "{1..3..}", "{..}", "{a..}", "{1.5..3}",
        "{1..2..0}", "{a,b}}", "{{a,b}"})
    add(words, true);
  for (const std::string words : {"{a,b\\,c}", "{Z..b}", "''{,a}", "\"\"{,a}", "{,a}$''", "'{a,b}'{c,d}", "{a,b}'{c,d}'", "{a\\,b}", "{\"a,b\"}", "{a..c\\}"})
    add(words, false);

  // Globs over the scratch project's files.
  for (const std::string words :
       {"*", "*.txt", "?.txt", "[ab].txt", "[!a]*.txt", "[^a]*.txt", "'*'.txt", "\"*\".txt", "\\*.txt", "*.'txt'",
        "nomatch*", "*/", "src/*", "[[:alpha:]].txt", ".h*", "**", "s?c/x.txt", "?.md", "\xc3\xa9*", "*\xc3\xa9*",
        "[\xc3\xa9].md", "[", "[]", "a[", "*[", "[a-c].txt"})
    add(words, true);
  for (const std::string words : {"[a'-'c].txt", "[a]'*'", "'['a].txt", "\"?\".txt*", ".*", "*\\*", "[\\!a].txt"})
    add(words, false);

  // Tildes.
  for (const std::string words : {"a~", "a:~", "x~y"}) add(words, true);
  for (const std::string words : {"--a=~/f", "~", "~/x", "~root", "~+", "~-", "x=~/f", "x=a:~/f", "x+=~", "'~'", "\"~\"", "\\~",
                                  "~\"/x\"", "~/{a,b}"})
    add(words, false);

  // IFS splits what expansions make, never the words as written.
  add("a,b", true, "IFS=,; ");
  add("a:b", true, "IFS=:; ");
  add("banana", true, "IFS=a ");
  add("a,b $'a,b'", true, "IFS=, ");
  for (const std::string words : {"a${IFS}b", "a$IFS", "\"$IFS\"", "$x"}) add(words, false, "IFS=a; x=banana; ");

  // Commands that change how bash reads the words after them.
  add("*", false, "shopt -s dotglob; ");
  add("nomatch*", false, "shopt -s nullglob; ");
  add("A.TXT*", false, "shopt -s nocaseglob; ");
  add("*", false, "set -f; ");
  add("*", false, "set -o noglob; ");
  add("{a,b}", false, "set +B; ");
  add("*", false, "GLOBIGNORE=x; ");
  add("?.md", false, "LC_ALL=C; ");
  add("*.txt", true, "set -euo pipefail; ");

  // Multibyte text and bytes that are no UTF-8.
  for (const std::string words :
       {"\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "'\xc3\xa9'", "\"\xc3\xa9\"", "\\\xc3\xa9", "$'\\xc3\\xa9'", "$'\\xe9'",
        "\xff", "\xc3", "\xc3'x'", "\xc3\xa9'x'", "a\xff" "b", "\xe2\x80\x8b", "e\xcc\x81", "\"\xc3\"x", "$'\xc3'\\x41"})
    add(words, true);
  return rows;
}

class BashReference : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("bash-reference-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(project() / "src");
    fs::create_directories(home());
    for (const char* name : {"a.txt", "b.txt", "c.md", "\xc3\xa9.md", ".hidden", "src/x.txt", "[a]x", "{a,b}c", "ab",
                             "ac", "bc", "bd", "*.txt"})
      std::ofstream(project() / name) << "x";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path project() const { return root_ / "P"; }
  fs::path home() const { return root_ / "H"; }

  fs::path root_;
};

TEST_F(BashReference, TheGuardReadsEachWordAsBashDoesOrAsks) {
  ASSERT_EQ(std::system("bash -c true"), 0) << "bash is needed";
  std::size_t read = 0;
  for (const auto& row : table()) {
    const std::string line = row.before + "printf '%s\\0' @ " + row.words;
    const auto expected = bash_words(line, project(), home());
    ASSERT_TRUE(expected && !expected->empty()) << "bash refused " << line;
    Words from_bash(expected->begin() + 1, expected->end());
    // The call as a command line of its own: bytes that are no UTF-8 cannot travel in JSON.
    const CommandCover cover = command_cover("execute_command", line, project().string());
    const bool asks = cover.ask_reason.has_value() || cover.high_risk;
    if (asks) {
      EXPECT_FALSE(row.reads) << "asked: " << line << " — " << cover.ask_reason.value_or("high risk");
      // Asked, and never remembered.
      state::PermissionChannel channel;
      apply_approval(channel, "execute_command", line, project().string(), state::PermissionResponse{"r", true, true});
      EXPECT_FALSE(call_auto_approved(channel, "execute_command", line, project().string())) << line;
      continue;
    }
    ++read;
    auto from_guard = guard_words(line, project());
    ASSERT_TRUE(from_guard) << line;
    Words guard(from_guard->begin() + 1, from_guard->end());
    // bash sorts a glob's names, the guard lists them as the folder gives them.
    std::ranges::sort(guard);
    std::ranges::sort(from_bash);
    EXPECT_EQ(shown(guard), shown(from_bash)) << line;
  }
  EXPECT_GT(read, 200U);
}

// The table's words on shared lines: one word's reading never spills into the next. A call
// names at most the guard's budget of names, so the table is read a few dozen rows a line.
TEST_F(BashReference, TheWordsReadOnOneLineAreReadAlike) {
  std::vector<std::string> lines(1);
  std::size_t on_line = 0;
  for (const auto& row : table()) {
    if (!row.reads || !row.before.empty() || row.words.find(" #") != std::string::npos) continue;
    if (on_line == 40) {
      lines.emplace_back();
      on_line = 0;
    }
    lines.back() += row.words + " ";
    ++on_line;
  }
  ASSERT_GT(lines.size(), 1U);
  for (const auto& words : lines) {
    const std::string line = "printf '%s\\0' @ " + words;
    const auto expected = bash_words(line, project(), home());
    ASSERT_TRUE(expected) << line;
    const CommandCover cover = command_cover("execute_command", line, project().string());
    EXPECT_EQ(cover.ask_reason, std::nullopt) << line;
    auto guard = guard_words(line, project());
    ASSERT_TRUE(guard) << line;
    Words from_bash = *expected;
    std::ranges::sort(*guard);
    std::ranges::sort(from_bash);
    EXPECT_EQ(shown(*guard), shown(from_bash)) << line;
  }
}

// Words put together at random from the pieces bash reads specially, over the same project: the
// guard's words are bash's, or the command is asked.
TEST_F(BashReference, TheGuardReadsGeneratedWordsAsBashDoesOrAsks) {
  static const std::vector<std::string> pieces = {
      "a",  "b",      "'",       "\"",     "\\",     "$",    "{",     "}",      ",",      "*",     "?",    "[",
      "]",  "~",      "=",       ":",      "!",      "-",    "^",     ".",      "..",     "$'",    "x",    "`",
      "#",  "@",      "\\x41",   "\\u0041", "\\c",     "/",    "\xc3\xa9", "0",      "a.txt",  "src",   "{a,b}",
      "{1..3}", "*.txt", "[ab]",  "[!a]",   "''",     "\"\"",  "$'\\x2a'", "$x",   " ",      "\n",     "\\\n",
      "\\x{2e}", "\\x{", "\\x{41", "\\x{}", "\\u{41}", "\\U0001", "\\101", "\\E", "\\q", "\\8", "$'\\x{72}m'"};
  std::mt19937 random(20261229);
  std::size_t compared = 0;
  for (int n = 0; n < 1500; ++n) {
    std::string words;
    for (std::size_t i = 0, count = 1 + random() % 8; i < count; ++i) words += pieces[random() % pieces.size()];
    const std::string line = "printf '%s\\0' @ " + words;
    const auto expected = bash_words(line, project(), home());
    // bash refused the line (an open quote), or it holds another command: nothing to compare.
    if (!expected || expected->empty() || expected->front() != "@") continue;
    const CommandCover cover = command_cover("execute_command", line, project().string());
    if (cover.ask_reason || cover.high_risk) continue;
    auto guard = guard_words(line, project());
    if (!guard) continue;
    Words from_bash = *expected;
    std::ranges::sort(*guard);
    std::ranges::sort(from_bash);
    EXPECT_EQ(shown(*guard), shown(from_bash)) << line;
    ++compared;
  }
  EXPECT_GT(compared, 300U);
}

// One word of $'...' drawn from bash's whole escape grammar: the named escapes, hex with and
// without braces and with any count of digits, braces left open, \u and \U with odd digit counts,
// octal with digits 8 and 9 among them, \c with what may follow it, escapes bash does not have,
// plain text between them and around the quotes.
// "\c" before the next byte of 1 to 255 in turn (0 cannot stand in a command line): the quote
// ends the text after "\c" and another "$'" begins; the backslash as "\c\\" or before another
// character.
struct ControlBytes {
  unsigned next = 1;
  std::size_t drawn = 0;
};

std::string control_of_next_byte(std::mt19937& random, ControlBytes& bytes) {
  const auto byte = static_cast<char>(bytes.next);
  bytes.next = bytes.next % 255 + 1;
  ++bytes.drawn;
  if (byte == '\'') return "\\c'$'";
  if (byte == '\\') {
    static const std::string kBackslash[] = {"\\c\\\\", "\\c\\x", "\\c\\'"};
    return kBackslash[random() % 3];
  }
  return "\\c" + std::string(1, byte);
}

std::string generated_ansi_word(std::mt19937& random, ControlBytes& control) {
  const auto pick = [&](std::string_view from) { return from[random() % from.size()]; };
  const auto hex = [&](std::size_t count) {
    std::string digits;
    for (std::size_t i = 0; i < count; ++i) digits += pick("0123456789abcdefABCDEF");
    return digits;
  };
  static const std::vector<std::string> kControl = {"\\ca", "\\cz", "\\cA", "\\c?", "\\c@", "\\c[", "\\c]", "\\c^",
                                                    "\\c_", "\\c\\\\", "\\c\\x", "\\c{", "\\c}", "\\c1", "\\c ", "\\c$", "\\c\""};
  const auto piece = [&]() -> std::string {
    switch (random() % 12) {
      case 0: return std::string("\\") + pick("abeEfnrtv\\'\"?");
      case 1: return "\\x" + hex(random() % 4);
      case 2: return "\\x{" + hex(random() % 12) + (random() % 4 != 0 ? "}" : "");
      case 3: return "\\u" + hex(random() % 6) + (random() % 8 == 0 ? "}" : "");
      case 4: return "\\U" + hex(random() % 10);
      case 5: {
        std::string octal = "\\";
        for (std::size_t i = 0, n = 1 + random() % 4; i < n; ++i) octal += pick("0123456789");
        return octal;
      }
      case 6: return random() % 2 ? kControl[random() % kControl.size()] : control_of_next_byte(random, control);
      case 7: return std::string("\\") + pick("qz89{}$&% dgjkmoyw");
      default: return std::string(1, pick("ab.{}/$\"x-_ 0ef"));
    }
  };
  const auto outside = [&] {
    std::string text;
    for (std::size_t i = 0, n = random() % 3; i < n; ++i) text += pick("abc.");
    return text;
  };
  std::string word = outside();
  for (std::size_t part = 0, parts = 1 + random() % 2; part < parts; ++part) {
    word += "$'";
    for (std::size_t i = 0, n = 1 + random() % 6; i < n; ++i) word += piece();
    word += "'" + outside();
  }
  return word;
}

// A seeded differential run against bash itself, hundreds of words to a bash: every generated
// word the guard does not ask about is read as bash reads it, and one it asks about is not
// remembered.
TEST_F(BashReference, TheGuardDecodesGeneratedEscapesAsBashDoesOrAsks) {
  ASSERT_EQ(std::system("bash -c true"), 0) << "bash is needed";
  constexpr std::size_t kWords = 20000;
  constexpr std::size_t kPerBash = 400;
  std::mt19937 random(20261230);
  ControlBytes control;  // "\c" is drawn before every byte in turn
  std::size_t read = 0, asked = 0, differ = 0;
  for (std::size_t batch = 0; batch < kWords / kPerBash; ++batch) {
    std::vector<std::string> words;
    std::string line = "printf '%s\\0' @";
    for (std::size_t i = 0; i < kPerBash; ++i) {
      words.push_back(generated_ansi_word(random, control));
      line += " " + words.back();
    }
    const auto from_bash = bash_words(line, project(), home());
    ASSERT_TRUE(from_bash && from_bash->size() == kPerBash + 1) << "bash refused " << line;
    for (std::size_t i = 0; i < kPerBash; ++i) {
      const std::string one = "printf '%s\\0' @ " + words[i];
      const CommandCover cover = command_cover("execute_command", one, project().string());
      if (cover.ask_reason || cover.high_risk) {
        // Asked, and never remembered: tried on every eighth, which is what the time allows.
        if (asked++ % 8 != 0) continue;
        state::PermissionChannel channel;
        apply_approval(channel, "execute_command", one, project().string(), state::PermissionResponse{"r", true, true});
        EXPECT_FALSE(call_auto_approved(channel, "execute_command", one, project().string())) << one;
        continue;
      }
      ++read;
      const auto guard = guard_words(one, project());
      ASSERT_TRUE(guard) << one;
      const Words expected{"@", (*from_bash)[i + 1]};
      if (shown(*guard) != shown(expected)) {
        ++differ;
        ADD_FAILURE() << one << "\n guard: " << shown(*guard) << "\n  bash: " << shown(expected);
      }
    }
  }
  EXPECT_EQ(differ, 0U);
  EXPECT_EQ(read + asked, kWords);
  EXPECT_GE(control.drawn, 255U);  // every byte had its turn after "\c"
  // Both sides of the table are exercised.
  EXPECT_GT(read, kWords / 10);
  EXPECT_GT(asked, kWords / 10);
}

// The bytes bash keeps behind an escape byte of its own (0x01 and 0x7f), written or made by an
// escape, next to each other and to other escapes (\c\\, \c@ ending the text, a backslash) in
// every order up to three pieces: the guard reads each word as bash does ("\c" before 0x01 twice
// gives three bytes), never asking.
TEST_F(BashReference, ControlBytesInARowAreDecodedAsBashDecodesThem) {
  ASSERT_EQ(std::system("bash -c true"), 0) << "bash is needed";
  const std::vector<std::string> pieces = {"\\c\x01", "\\c\x7f", "\x01",    "\x7f",      "\\cA",     "\\x01",
                                           "\\x7f",   "\\001",   "\\c?",    "\\u0001",  "\\c\\\\", "x",
                                           "\\cb",    "\\177",   "\\x{1}",  "\\U0000007f", "\\c\\x", "\\c@",
                                           "\\n",     "\\\\"};
  std::vector<std::string> words;
  for (const auto& a : pieces) {
    words.push_back("$'" + a + "'");
    for (const auto& b : pieces) {
      words.push_back("$'" + a + b + "'");
      for (const auto& c : pieces) words.push_back("$'" + a + b + c + "'");
    }
  }
  constexpr std::size_t kPerBash = 400;
  for (std::size_t from = 0; from < words.size(); from += kPerBash) {
    const std::size_t to = std::min(words.size(), from + kPerBash);
    std::string line = "printf '%s\\0' @";
    for (std::size_t i = from; i < to; ++i) line += " " + words[i];
    const auto from_bash = bash_words(line, project(), home());
    ASSERT_TRUE(from_bash && from_bash->size() == to - from + 1) << "bash refused " << line;
    for (std::size_t i = from; i < to; ++i) {
      const std::string one = "printf '%s\\0' @ " + words[i];
      const CommandCover cover = command_cover("execute_command", one, project().string());
      ASSERT_FALSE(cover.ask_reason || cover.high_risk) << one << " " << cover.ask_reason.value_or("high risk");
      const auto guard = guard_words(one, project());
      ASSERT_TRUE(guard) << one;
      EXPECT_EQ(shown(*guard), shown(Words{"@", (*from_bash)[i - from + 1]})) << one;
    }
  }
}

}  // namespace
}  // namespace kestrune::commands::permissions
