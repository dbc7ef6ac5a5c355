// Exact, fuzzy and regular-expression edits, line replacement and the diff; every diff is checked
// by handing it to GNU patch.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "commands/edit_tools/edit_matching.h"
#include "commands/edit_tools/file_text.h"
#include "commands/edit_tools/line_replacement.h"
#include "commands/edit_tools/unified_diff.h"
#include "commands/edit_tools/whitespace.h"
#include "process/child_process.h"
#include "support/temp_folder.h"

namespace kestrune::commands::edit_tools {
namespace {
namespace fs = std::filesystem;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
void write(const fs::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary) << text;
}

// The diff turns the old text into the new one when GNU patch applies it. The diff has no
// "No newline at end of file" marker, so texts without a final line feed are left out.
void expect_patch_applies(std::string_view old_text, std::string_view new_text, const std::string& diff) {
  if ((!old_text.empty() && !old_text.ends_with('\n')) || (!new_text.empty() && !new_text.ends_with('\n'))) return;
  testing::TempFolder temp;
  const fs::path original = temp.path() / "original";
  const fs::path patched = temp.path() / "patched";
  write(original, old_text);
  process::RunOptions options;
  options.stdin_text = diff;
  const std::vector<std::string> args = {"--quiet", "-o", patched.string(), original.string()};
  auto run = process::run("patch", args, options);
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(run->succeeded()) << run->out.bytes << run->err.bytes << diff;
  EXPECT_EQ(read(patched), new_text) << diff;
}

struct EditCase {
  std::string name;
  std::string file;
  std::string search;
  std::string replace;
  MatchMode mode;
  std::string expected;  // file after the edit
  std::uint64_t matches;
  std::string message_start;
};

TEST(EditFileReplace, ChangesTheFirstPlaceOfEachMode) {
  const std::vector<EditCase> cases = {
      {"exact first of three", "a x\nb x\nc x\n", "x", "y", MatchMode::exact, "a y\nb x\nc x\n", 3,
       "Replaced first of 3 matches in "},
      {"trimmed retry", "alpha\nbeta", "beta\n", "gamma", MatchMode::exact, "alpha\ngamma", 1, "Replaced 1 match in "},
      {"blanks that occur", "a  b\n", "  ", "_", MatchMode::exact, "a_b\n", 1, "Replaced 1 match in "},
      {"fuzzy tabs against spaces", "fn main() {\n    let  x = 1;\n    call(x);\n}\n", "\tlet x = 1;\n\tcall(x);",
       "    done();", MatchMode::fuzzy, "fn main() {\n    done();\n}\n", 1, "Replaced 1 match in "},
      {"fuzzy middle line keeps its break", "one\ntwo\nthree\n", "two", "TWO", MatchMode::fuzzy, "one\nTWO\nthree\n", 1,
       "Replaced 1 match in "},
      {"fuzzy keeps carriage returns", "one\r\ntwo\r\nthree\r\n", "two\r\n", "2", MatchMode::fuzzy,
       "one\r\n2\r\nthree\r\n", 1, "Replaced 1 match in "},
      {"regex with a group", "fn alpha() {}\nfn beta() {}\n", R"(fn (\w+))", "fn old_$1", MatchMode::regex,
       "fn old_alpha() {}\nfn beta() {}\n", 2, "Replaced first of 2 matches in "},
      {"regex named group and dollars", "price: 10\n", R"((?P<n>\d+))", "$$${n}.00", MatchMode::regex,
       "price: $10.00\n", 1, "Replaced 1 match in "},
      {"regex empty matches advance", "abc", "x*", "-", MatchMode::regex, "-abc", 4, "Replaced first of 4 matches in "},
  };
  for (const auto& c : cases) {
    testing::TempFolder temp;
    const fs::path file = temp.path() / "f.txt";
    write(file, c.file);
    auto outcome = edit_file_replace(file.string(), c.search, c.replace, c.mode, 5, false);
    EXPECT_TRUE(outcome.success) << c.name << ": " << outcome.message;
    EXPECT_TRUE(outcome.written) << c.name;
    EXPECT_EQ(outcome.matches, c.matches) << c.name;
    EXPECT_EQ(outcome.message, c.message_start + file.string()) << c.name;
    EXPECT_EQ(read(file), c.expected) << c.name;
    if (c.file.find('\r') == std::string::npos) expect_patch_applies(c.file, c.expected, outcome.diff);
  }
}

TEST(EditFileReplace, RefusesWithoutTouchingTheFile) {
  testing::TempFolder temp;
  const fs::path file = temp.path() / "f.txt";
  write(file, "one\ntwo\n");
  struct Refusal {
    std::string search;
    MatchMode mode;
    std::string message_start;
  };
  const std::vector<Refusal> refusals = {
      {"", MatchMode::exact, "search text is empty"},
      {" \n ", MatchMode::exact, "search text is empty"},
      {"three", MatchMode::exact, "No matches found. Check your search content"},
      {"ne\ntwo", MatchMode::fuzzy, "No matches found."},  // starts mid-line though the quick test passes
      {"(unclosed", MatchMode::regex, "Invalid regex: "},
  };
  for (const auto& r : refusals) {
    auto outcome = edit_file_replace(file.string(), r.search, "X", r.mode, 5, false);
    EXPECT_FALSE(outcome.success) << r.search;
    EXPECT_TRUE(outcome.message.starts_with(r.message_start)) << outcome.message;
    EXPECT_TRUE(outcome.diff.empty());
  }
  EXPECT_EQ(read(file), "one\ntwo\n");
  write(file, "\xff\xfe bad");
  auto unreadable = edit_file_replace(file.string(), "bad", "x", MatchMode::exact, 5, false);
  EXPECT_TRUE(unreadable.message.starts_with("Cannot read file: ")) << unreadable.message;
  auto missing = edit_file_replace((temp.path() / "none").string(), "x", "y", MatchMode::exact, 5, false);
  EXPECT_TRUE(missing.message.starts_with("Cannot read file: ")) << missing.message;
}

TEST(EditFileReplace, DryRunWritesNothing) {
  testing::TempFolder temp;
  const fs::path file = temp.path() / "f.txt";
  write(file, "a\na\n");
  const auto before = fs::last_write_time(file);
  auto outcome = edit_file_replace(file.string(), "a", "b", MatchMode::exact, 5, true);
  EXPECT_TRUE(outcome.success);
  EXPECT_FALSE(outcome.written);
  EXPECT_EQ(outcome.message, "Preview: would replace first of 2 matches in " + file.string() +
                                 " (dry run — no changes written)");
  EXPECT_EQ(fs::last_write_time(file), before);
  EXPECT_EQ(read(file), "a\na\n");
}

TEST(EditFileReplace, KeepsTheFileModeAndLeavesNoTemporaryFile) {
  testing::TempFolder temp;
  const fs::path file = temp.path() / "run.sh";
  write(file, "echo a\n");
  fs::permissions(file, fs::perms(0750));
  ASSERT_TRUE(edit_file_replace(file.string(), "a", "b", MatchMode::exact, 5, false).written);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms(0750));
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

TEST(ParseMatchMode, IsExactUnlessSpelledExactly) {
  EXPECT_EQ(parse_match_mode("fuzzy"), MatchMode::fuzzy);
  EXPECT_EQ(parse_match_mode("regex"), MatchMode::regex);
  EXPECT_EQ(parse_match_mode("Regex"), MatchMode::exact);
  EXPECT_EQ(parse_match_mode(""), MatchMode::exact);
}

struct LinesCase {
  std::string name;
  std::string file;
  std::size_t start, end;
  std::string content;
  bool auto_indent;
  std::string expected;
  std::string message;  // after the path is cut off
};

TEST(ReplaceLineRange, ReplacesAndReindents) {
  const std::vector<LinesCase> cases = {
      {"one line for two", "1\n2\n3\n4\n5\n", 3, 3, "a\nb", true, "1\n2\na\nb\n4\n5\n",
       "Replaced lines 3-3 (1 lines) with 2 lines in "},
      {"delete all keeps the final break", "1\n2\n", 1, 2, "", true, "\n",
       "Replaced lines 1-2 (2 lines) with 0 lines in "},
      {"re-indent", "{\n        old;\n}\n", 2, 2, "a;\n    b;", true, "{\n        a;\n            b;\n}\n",
       "Replaced lines 2-2 (1 lines) with 2 lines in "},
      {"re-indent removes the common indent", "{\n        old;\n}\n", 2, 2, "  a;\n      b;", true,
       "{\n        a;\n            b;\n}\n", "Replaced lines 2-2 (1 lines) with 2 lines in "},
      {"tabs stay tabs", "x\n\told\n", 2, 2, "new\n\n  more", true, "x\n\tnew\n\n\t  more\n",
       "Replaced lines 2-2 (1 lines) with 3 lines in "},
      {"as given", "{\n        old;\n}\n", 2, 2, "a;", false, "{\na;\n}\n",
       "Replaced lines 2-2 (1 lines) with 1 lines in "},
      {"crlf", "a\r\nb\r\nc\r\n", 2, 2, "x\ny", true, "a\r\nx\r\ny\r\nc\r\n",
       "Replaced lines 2-2 (1 lines) with 2 lines in "},
  };
  for (const auto& c : cases) {
    testing::TempFolder temp;
    const fs::path file = temp.path() / "f.txt";
    write(file, c.file);
    auto outcome = replace_line_range(file.string(), c.start, c.end, c.content, c.auto_indent);
    EXPECT_TRUE(outcome.success) << c.name << ": " << outcome.message;
    EXPECT_EQ(outcome.message, c.message + file.string()) << c.name;
    EXPECT_EQ(read(file), c.expected) << c.name;
    if (c.file.find('\r') == std::string::npos) expect_patch_applies(c.file, c.expected, outcome.diff);
  }
}

TEST(ReplaceLineRange, RefusesRangesOutsideTheFile) {
  testing::TempFolder temp;
  const fs::path file = temp.path() / "f.txt";
  write(file, "1\n2\n3\n");
  EXPECT_EQ(replace_line_range(file.string(), 0, 1, "x", true).message,
            "start_line 0 is out of range (file has 3 lines)");
  EXPECT_EQ(replace_line_range(file.string(), 2, 1, "x", true).message,
            "end_line 1 is out of range (start_line=2, file has 3 lines)");
  EXPECT_EQ(replace_line_range(file.string(), 2, 4, "x", true).message,
            "end_line 4 is out of range (start_line=2, file has 3 lines)");
  EXPECT_EQ(read(file), "1\n2\n3\n");
}

TEST(UnifiedDiff, OneHunkWithContext) {
  std::string old_text, new_text;
  for (int i = 1; i <= 60; ++i) {
    old_text += "line " + std::to_string(i) + "\n";
    new_text += (i == 5 || i == 55 ? "changed " : "line ") + std::to_string(i) + "\n";
  }
  const std::string diff = unified_diff("/abs/f.txt", old_text, new_text, 3);
  EXPECT_TRUE(diff.starts_with("--- a//abs/f.txt\n+++ b//abs/f.txt\n@@ -2,57 +2,57 @@\n")) << diff;
  expect_patch_applies(old_text, new_text, diff);
  const std::string inserted = unified_diff("f", "a\nb\nc\n", "a\nb\nnew\nc\n", 1);
  EXPECT_EQ(inserted, "--- a/f\n+++ b/f\n@@ -2,2 +2,3 @@\n b\n+new\n c\n");
  EXPECT_EQ(unified_diff("f", "a\nb\n", "a\r\nb", 3), "No differences found.");
  EXPECT_EQ(unified_diff("f", "", "x\n", 3), "--- a/f\n+++ b/f\n@@ -1,0 +1,1 @@\n+x\n");
  expect_patch_applies("", "x\n", unified_diff("f", "", "x\n", 3));
}

TEST(DetectIndentation, ReportsStyleSizeAndEndings) {
  EXPECT_EQ(detect_indentation("a\n    b\n        c\n", 20), (IndentInfo{"spaces", "lf", 4}));
  EXPECT_EQ(detect_indentation("a\r\n\tb\r\n  c\r\n", 20), (IndentInfo{"mixed", "crlf", 2}));
  EXPECT_EQ(detect_indentation("  a\n   b\n", 20), (IndentInfo{"spaces", "lf", 1}));
  EXPECT_EQ(detect_indentation("\ta\n", 20), (IndentInfo{"tabs", "lf", 1}));
  EXPECT_EQ(detect_indentation("a\nb\n", 20), (IndentInfo{"spaces", "lf", 4}));
  EXPECT_EQ(detect_indentation("a\n\n    b\n", 2), (IndentInfo{"spaces", "lf", 4}));
}

TEST(Whitespace, SquashesAndNormalisesQueries) {
  EXPECT_EQ(squash_whitespace("  a\t\u00a0b \n c  "), "a b c");
  EXPECT_EQ(squash_whitespace(" \r\n "), "");
  EXPECT_EQ(normalize_search_query("best laptops 2025  review"), "best laptops review");
  EXPECT_EQ(normalize_search_query("from 2019 to 20250"), "from 2019 to 20250");
}

TEST(PreviewFileDiff, DiffsAnUnreadableFileAsEmpty) {
  EXPECT_EQ(preview_file_diff("/nonexistent/x", "a\n"),
            "--- a//nonexistent/x\n+++ b//nonexistent/x\n@@ -1,0 +1,1 @@\n+a\n");
}

// A path checked inside the folder whose folder or file is then swapped for a link leading out
// (absolute, relative): beneath the folder the edit refuses it and nothing outside changes, where
// the plain open would have followed it.
TEST(EditBeneathFolder, RefusesALinkSwappedInAfterTheCheck) {
  testing::TempFolder temp;
  const fs::path base = fs::canonical(temp.path());
  const fs::path root = base / "mount";
  const fs::path outside = base / "outside";
  struct Case {
    const char* name;
    std::string swapped;  // below the mount
    std::string link;
  } cases[] = {
      {"folder, absolute", "sub", outside.string()},
      {"folder, relative", "sub", "../outside"},
      {"file, absolute", "sub/f.txt", (outside / "f.txt").string()},
      {"file, relative", "sub/f.txt", "../../outside/f.txt"},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    fs::remove_all(outside);
    fs::create_directories(root / "sub");
    fs::create_directories(outside);
    write(root / "sub/f.txt", "inside text\n");
    write(outside / "f.txt", "outside text\n");
    const fs::path checked = root / "sub/f.txt";
    fs::remove_all(root / c.swapped);
    fs::create_symlink(c.link, root / c.swapped);
    const std::string refusal = "Path '" + checked.string() + "' is outside allowed directories";
    {
      BeneathFolder scope(root);
      const auto read_back = read_text_file(checked);
      ASSERT_FALSE(read_back) << c.name;
      EXPECT_EQ(read_back.error(), refusal) << c.name;
      const auto replaced = replace_file_text(checked, "changed\n");
      ASSERT_FALSE(replaced) << c.name;
      EXPECT_EQ(replaced.error(), refusal) << c.name;
      const auto edited = edit_file_replace(checked.string(), "text", "changed", MatchMode::exact, 3, false);
      EXPECT_FALSE(edited.success) << c.name;
      EXPECT_EQ(edited.message, "Cannot read file: " + refusal) << c.name;
    }
    EXPECT_EQ(read(outside / "f.txt"), "outside text\n") << c.name;
    EXPECT_EQ(fs::directory_iterator(outside)->path(), outside / "f.txt") << c.name << ": nothing new outside";
    // Without the folder the same open follows the link out.
    EXPECT_EQ(read_text_file(checked).value_or(""), "outside text\n") << c.name;
  }
  // Inside, reads and replacements work as before, the mode kept.
  fs::remove_all(root);
  fs::create_directories(root / "sub");
  write(root / "sub/f.txt", "inside text\n");
  ::chmod((root / "sub/f.txt").c_str(), 0640);
  BeneathFolder scope(root);
  const auto edited = edit_file_replace((root / "sub/f.txt").string(), "inside", "kept", MatchMode::exact, 3, false);
  EXPECT_TRUE(edited.success) << edited.message;
  EXPECT_EQ(read(root / "sub/f.txt"), "kept text\n");
  EXPECT_EQ(fs::status(root / "sub/f.txt").permissions(), fs::perms(0640));
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "sub"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace kestrune::commands::edit_tools
