// The layer's readers of git's text, on fixed output.
#include <gtest/gtest.h>

#include "tx_git/blame.h"
#include "tx_git/changes.h"
#include "tx_git/commit_line.h"
#include "tx_git/history.h"
#include "tx_git/rebase.h"
#include "tx_git/stash_tags.h"
#include "tx_git/status.h"
#include "tx_git/text_rules.h"

namespace tx_git {
namespace {

TEST(TextRules, FieldsNumbersAndDates) {
  // The limit caps the number of fields, and the last one keeps the remaining separators: with 3,
  // "a|b|c|d|e" ends in "c|d|e". Text with fewer separators gives fewer fields, not empty padding.
  EXPECT_EQ(split_fields("a|b|c|d|e", 3), (std::vector<std::string_view>{"a", "b", "c|d|e"}));
  EXPECT_EQ(split_fields("a", 4), (std::vector<std::string_view>{"a"}));
  EXPECT_EQ(tokens("  +3\t -2 \n"), (std::vector<std::string_view>{"+3", "-2"}));
  // A carriage return before the line feed is dropped, and a final line feed does not add an empty
  // last line.
  EXPECT_EQ(output_lines("a\r\nb\n"), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_TRUE(output_lines("").empty());

  struct Number {
    std::string_view text;
    std::uint32_t value;
  };
  // Zero stands for anything that does not read, so callers can't tell it from a real 0. One
  // leading plus is accepted, two are not. A value one past the 32-bit maximum gives 0 instead of
  // wrapping or clamping.
  for (const Number& n : {Number{"42", 42}, {"+7", 7}, {"", 0}, {"+", 0}, {"-1", 0}, {"4a", 0},
                          {"4294967295", 4294967295u}, {"4294967296", 0}, {"++1", 0}}) {
    EXPECT_EQ(read_u32(n.text), n.value) << n.text;
  }
  EXPECT_EQ(utc_minute_text(0), "1970-01-01T00:00Z");
  // Seconds are cut off, not rounded: 59 stays at 00:00, and 86399, the last second of the day,
  // gives 23:59.
  EXPECT_EQ(utc_minute_text(59), "1970-01-01T00:00Z");
  EXPECT_EQ(utc_minute_text(86399), "1970-01-01T23:59Z");
  EXPECT_EQ(utc_minute_text(1709820300), "2024-03-07T14:05Z");
}

TEST(CommitLines, FieldsAndSeparators) {
  // Five fields are the minimum. Any extra separator falls into the last one, so with "|" a sixth
  // piece ends up in the date, as "e|f" below.
  EXPECT_FALSE(parse_commit_line("a|b|c|d"));
  const auto six = parse_commit_line("a|b|c|d|e|f");
  ASSERT_TRUE(six);
  EXPECT_EQ(six->date, "e|f");
  // The layer's own format keeps a subject with "|" whole.
  const auto whole =
      parse_commit_line("abc\x1f" "ab\x1f" "fix a|b\x1f" "Ann\x1f" "2024-01-01T00:00:00Z", kUnitSeparator);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->message, "fix a|b");
  EXPECT_EQ(whole->author, "Ann");

  // A graph line needs seven fields, with parents third and refs fourth. An empty field there
  // gives an empty list, not a list holding one empty string. Parents are split at spaces and refs
  // at commas, so "HEAD -> main" stays one entry.
  const auto root = parse_graph_line("s|ss|||init|Ann|d");
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->parents.empty());
  EXPECT_TRUE(root->refs.empty());
  const auto merge = parse_graph_line("s|ss|p1 p2|HEAD -> main, tag: v1, origin/main|merge|Ann|d");
  ASSERT_TRUE(merge);
  EXPECT_EQ(merge->parents, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(merge->refs, (std::vector<std::string>{"HEAD -> main", "tag: v1", "origin/main"}));
  EXPECT_FALSE(parse_graph_line("s|ss|p|r|m|a"));
}

TEST(ChangeLines, NumstatNameStatusAndTags) {
  // Git writes "-" for both counts of a binary file; they read as 0 and the line is still
  // accepted. A line without a path is refused.
  const auto binary = parse_numstat_line("-\t-\timg.png", "M");
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary->additions, 0u);
  EXPECT_EQ(binary->file_path, "img.png");
  EXPECT_FALSE(parse_numstat_line("1\t2", "M"));
  // For a rename the status keeps its score, R100, and the path is the first one listed, the old
  // name.
  const auto renamed = parse_name_status_line("R100\told.txt\tnew.txt");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->status, "R100");
  EXPECT_EQ(renamed->path, "old.txt");
  EXPECT_FALSE(parse_name_status_line("M"));

  // The message is the fourth field and keeps its own "|". Name and hash are required, while a
  // missing date is left empty.
  const auto full = parse_tag_line("v1|abc|2024-01-01 10:00:00 +0000|release a|b");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->message, "release a|b");
  const auto two = parse_tag_line("v2|def");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->date, "");
  EXPECT_FALSE(parse_tag_line("v3"));
}

TEST(PorcelainV2, ClassifiesEntries) {
  using namespace std::string_literals;
  // The input needs the s suffix: a plain literal would end at its first NUL. It is also cut after
  // \0 wherever a digit follows, since "\01" would be read as one octal escape. In an entry the
  // first status letter is the staged side and the second the unstaged side, with a dot for no
  // change. The last record, "1 short", has too few fields and is skipped.
  GitEnhancedStatus status;
  // The "-z" form: every header and entry ends with a NUL; a rename's old path is a record of its
  // own, which is not read as an entry even when it looks like one.
  read_porcelain_v2("# branch.oid abc\0# branch.head main\0# branch.upstream origin/main\0# branch.ab +3 -2\0"
                    "1 MM N... 100644 100644 100644 a a both.txt\0"
                    "1 .M N... 100644 100644 100644 a a with space.txt\0"
                    "1 A. N... 000000 100644 100644 0 a new.txt\0"
                    "1 AA N... 000000 100644 100644 0 a added-twice.txt\0"
                    "2 R. N... 100644 100644 100644 a a R100 renamed.txt\0? old.txt\0"
                    "u UU N... 100644 100644 100644 100644 a b c conflict.txt\0"
                    "? untracked.txt\0! ignored.txt\0" "1 short\0"s,
                    status);
  EXPECT_EQ(status.branch, "main");
  EXPECT_EQ(status.upstream, "origin/main");
  EXPECT_EQ(status.ahead, 3u);
  EXPECT_EQ(status.behind, 2u);
  // Joins path and status into one string per file, so a single comparison checks both along with
  // the order of the list.
  const auto paths = [](const std::vector<GitChangedFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.path + ":" + f.status);
    return out;
  };
  // The renamed file appears under its new path. AA places added-twice.txt in the staged, unstaged
  // and conflicted lists at once, whereas the "u" entry for conflict.txt is only in the conflicted
  // one.
  EXPECT_EQ(paths(status.staged),
            (std::vector<std::string>{"both.txt:M", "new.txt:A", "added-twice.txt:A", "renamed.txt:R"}));
  EXPECT_EQ(paths(status.unstaged),
            (std::vector<std::string>{"both.txt:M", "with space.txt:M", "added-twice.txt:A"}));
  EXPECT_EQ(status.untracked, (std::vector<std::string>{"untracked.txt"}));
  EXPECT_TRUE(status.has_merge_conflicts);
  EXPECT_EQ(status.conflicted_files, (std::vector<std::string>{"added-twice.txt", "conflict.txt"}));
}

// Status letters are read as characters: a multi-byte one, or a lone one, stays whole.
TEST(PorcelainV2, KeepsWholeCharactersOfTheStatusField) {
  using namespace std::string_literals;
  GitEnhancedStatus status;
  read_porcelain_v2("1 \xC3\xA9M N... 100644 100644 100644 a a accent.txt\0"
                    "1 M\xE2\x9C\x93 N... 100644 100644 100644 a a check.txt\0"
                    "1 D N... 100644 100644 100644 a a lone.txt\0"s,
                    status);
  // All three entries have a first character, so three are staged. The lone D has no second
  // character and adds nothing to the unstaged list, which leaves two there. The size checks are
  // fatal because the lines after them index the lists.
  ASSERT_EQ(status.staged.size(), 3u);
  EXPECT_EQ(status.staged[0].status, "\xC3\xA9");
  EXPECT_EQ(status.staged[1].status, "M");
  EXPECT_EQ(status.staged[2].status, "D");
  ASSERT_EQ(status.unstaged.size(), 2u);
  EXPECT_EQ(status.unstaged[0].status, "M");
  EXPECT_EQ(status.unstaged[1].status, "\xE2\x9C\x93");
}

TEST(BlameText, AttributesLinesToTheirCommits) {
  const std::string a(40, 'a');
  const std::string b(40, 'b');
  // Each entry opens with a hash header and closes with a tab line holding the content. Details
  // such as author come only with a commit's first entry, so they must be remembered by hash: the
  // second and fourth entries have none of their own. The last header, " 5", has no tab line after
  // it and yields no line, hence four results.
  const std::string output = a + " 1 1 2\nauthor Ann Long-Name With Many Words Enough For Forty\nauthor-time 86399\n"
                                 "summary s\nfilename f\n\tfirst\n" +
                             a + " 2 2\n\t\n" + b + " 3 3 1\nauthor Bob\nauthor-time x\n\tsecond\n" + a +
                             " 4 zz 1\n\tthird\n" + a + " 5\n";
  const auto lines = parse_blame(output);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].commit_hash, "aaaaaaaa");
  EXPECT_EQ(lines[0].author, "Ann Long-Name With Many Words Enough For Forty");
  EXPECT_EQ(lines[0].date, "1970-01-01T23:59Z");
  EXPECT_EQ(lines[1].content, "");
  EXPECT_EQ(lines[1].line_number, 2u);
  EXPECT_EQ(lines[2].author, "Bob");
  // The author-time "x" is not a number and counts as 0, so the date is the start of 1970.
  EXPECT_EQ(lines[2].date, "1970-01-01T00:00Z");
  EXPECT_EQ(lines[3].author, lines[0].author);  // commit A again after B
  // The number is taken from the header's third field, here "zz", and not from the 4 before it.
  EXPECT_EQ(lines[3].line_number, 0u);          // a line number that does not read
}

TEST(RebaseTodo, OneLinePerStep) {
  const std::vector<RebaseAction> steps = {
      {"aaaa", "pick", {}}, {"bbbb", "squash", {}}, {"cccc", "reword", "new"}, {"dddd", "drop", {}},
      {"eeee", "DROP", {}}};
  EXPECT_EQ(rebase_todo_text(steps), "pick aaaa\nsquash bbbb\npick cccc\ndrop dddd\npick eeee\n");
  // With no steps the text is still one line feed, not an empty string.
  EXPECT_EQ(rebase_todo_text({}), "\n");
}

}  // namespace
}  // namespace tx_git
