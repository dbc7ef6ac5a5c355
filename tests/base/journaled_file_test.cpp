// A file saved through its journal: what each reader finds while the journal is open, after it
// is closed, and beside a journal a killed process left (whole, cut short, or out of date).
#include "base/journaled_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace kestrune::base {
namespace {

namespace fs = std::filesystem;

constexpr auto kMode = fs::perms::owner_read | fs::perms::owner_write;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// What a reader takes for the file's content: the journal's when one stands, else the file's.
std::string seen(const fs::path& file) {
  if (auto journaled = journaled_content(file)) return *journaled;
  return file_text(file);
}

// The file and its journal as a process killed after saving `saves` would leave them: the
// journal is copied aside before closing, then both are put back.
struct Left {
  std::string file;
  std::string journal;
};

Left left_after(const fs::path& file, const std::string& base, const std::vector<std::string>& saves) {
  put(file, base);
  EXPECT_TRUE(open_journal(file, kMode));
  for (const auto& save : saves) EXPECT_TRUE(write_journaled(file, save, kMode));
  Left left{file_text(file), file_text(journal_path(file))};
  EXPECT_TRUE(close_journal(file));
  put(file, left.file);
  put(journal_path(file), left.journal);
  return left;
}

TEST(JournaledFile, OpenSavesAndCloseGiveTheLastContent) {
  testing::TempFolder folder;
  const auto file = folder.path() / "mission.json";
  put(file, "base");
  ASSERT_TRUE(open_journal(file, kMode));
  EXPECT_EQ(seen(file), "base");
  ASSERT_TRUE(write_journaled(file, "one", kMode));
  ASSERT_TRUE(write_journaled(file, "two\nlines", kMode));
  // The file itself is not touched while the journal is open; every reader sees the last save,
  // also by another name for the same file.
  EXPECT_EQ(file_text(file), "base");
  EXPECT_EQ(seen(file), "two\nlines");
  const auto other_name = folder.path() / "." / "mission.json";
  ASSERT_TRUE(write_journaled(other_name, "three", kMode));
  EXPECT_EQ(seen(file), "three");
  ASSERT_TRUE(close_journal(file));
  EXPECT_EQ(file_text(file), "three");
  EXPECT_FALSE(fs::exists(journal_path(file)));
  EXPECT_FALSE(journaled_content(file));

  // Opened and closed without a save: the file as it was, no journal left.
  ASSERT_TRUE(open_journal(file, kMode));
  ASSERT_TRUE(close_journal(file));
  EXPECT_EQ(file_text(file), "three");
  EXPECT_FALSE(fs::exists(journal_path(file)));

  // The last save may close the journal itself: into the file at once when it differs from what
  // the journal began on, through the journal when it is that very content.
  for (const std::string last : {"closing", "three"}) {
    ASSERT_TRUE(open_journal(file, kMode));
    ASSERT_TRUE(write_journaled(file, "between", kMode));
    ASSERT_TRUE(close_journal_with(file, last, kMode)) << last;
    EXPECT_EQ(file_text(file), last);
    EXPECT_FALSE(fs::exists(journal_path(file))) << last;
    EXPECT_FALSE(journaled_content(file)) << last;
    put(file, "three");
  }

  // Without an open journal a save replaces the file.
  ASSERT_TRUE(write_journaled(file, "plain", kMode));
  EXPECT_EQ(file_text(file), "plain");
  EXPECT_FALSE(fs::exists(journal_path(file)));
}

// A killed process's journal: its last whole record stands, whatever cut its tail.
TEST(JournaledFile, ALeftJournalIsReadUpToItsLastWholeRecord) {
  testing::TempFolder folder;
  const auto file = folder.path() / "copy.json";
  const std::vector<std::string> saves = {"{\"n\":1}", std::string(70000, 'x'), "{\"n\":3}\n{\"tail\":true}"};
  const auto whole = left_after(file, "{\"n\":0}", saves);
  const std::size_t last_start = whole.journal.size() - saves.back().size() - 1 - std::string("21 ").size() - 17;
  ASSERT_EQ(whole.journal.substr(last_start, 3), "21 ");

  const struct {
    const char* what;
    std::string journal;
    std::string expected;
  } cases[] = {
      {"whole", whole.journal, saves[2]},
      {"last record's line cut", whole.journal.substr(0, last_start + 5), saves[1]},
      {"last record's bytes cut", whole.journal.substr(0, whole.journal.size() - 6), saves[1]},
      {"last record's end of line missing", whole.journal.substr(0, whole.journal.size() - 1), saves[1]},
      {"last record's bytes changed", whole.journal.substr(0, whole.journal.size() - 3) + "X}\n", saves[1]},
      {"zeros after the last record", whole.journal + std::string(4096, '\0'), saves[2]},
      {"only the first line", whole.journal.substr(0, whole.journal.find('\n') + 1), "{\"n\":0}"},
      {"first line cut", whole.journal.substr(0, 10), "{\"n\":0}"},
      {"empty", "", "{\"n\":0}"},
  };
  for (const auto& c : cases) {
    put(file, "{\"n\":0}");
    put(journal_path(file), c.journal);
    EXPECT_EQ(seen(file), c.expected) << c.what;
  }

  // Beside a file replaced since the journal began, the journal does not count.
  put(file, "{\"n\":9}");
  put(journal_path(file), whole.journal);
  EXPECT_FALSE(journaled_content(file));
}

// The next writer puts what a left journal holds into the file before anything else, so the
// journal can never stand for content it does not know.
TEST(JournaledFile, TheNextWriterSettlesALeftJournal) {
  testing::TempFolder folder;
  const auto file = folder.path() / "mission.json";
  const std::vector<std::string> saves = {"a1", "a2"};

  left_after(file, "a0", saves);
  ASSERT_TRUE(write_journaled(file, "a0", kMode));  // the very content the journal began on
  EXPECT_FALSE(fs::exists(journal_path(file)));
  EXPECT_EQ(seen(file), "a0");

  left_after(file, "a0", saves);
  ASSERT_TRUE(open_journal(file, kMode));
  EXPECT_EQ(file_text(file), "a2");
  EXPECT_EQ(seen(file), "a2");
  ASSERT_TRUE(write_journaled(file, "b1", kMode));
  ASSERT_TRUE(close_journal(file));
  EXPECT_EQ(file_text(file), "b1");
  EXPECT_FALSE(fs::exists(journal_path(file)));
}

// Long runs: past a few megabytes the file takes the content and the journal starts over, and
// what a killed process leaves is still its last save.
TEST(JournaledFile, ALongJournalStartsOverOnItsLastContent) {
  testing::TempFolder folder;
  const auto file = folder.path() / "long.json";
  put(file, "start");
  ASSERT_TRUE(open_journal(file, kMode));
  std::string last;
  std::uintmax_t largest = 0;
  for (int i = 0; i < 120; ++i) {
    last = std::string(100000, static_cast<char>('a' + i % 26)) + std::to_string(i);
    ASSERT_TRUE(write_journaled(file, last, kMode));
    largest = std::max(largest, fs::file_size(journal_path(file)));
  }
  EXPECT_LT(largest, 5U << 20);
  EXPECT_EQ(seen(file), last);
  const std::string journal = file_text(journal_path(file));
  const std::string on_disk = file_text(file);
  ASSERT_TRUE(close_journal(file));
  put(file, on_disk);
  put(journal_path(file), journal);
  EXPECT_EQ(seen(file), last);
}

// Killed at any moment while saving, the file's content is one whole save.
TEST(JournaledFile, AKillWhileSavingLeavesAWholeContent) {
  testing::TempFolder folder;
  const auto file = folder.path() / "killed.json";
  put(file, "start");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!open_journal(file, kMode)) ::_exit(1);
    for (int i = 0;; ++i) {
      (void)write_journaled(file, std::string(1 << 18, static_cast<char>('a' + i % 26)), kMode);
      if (i == 3) (void)!::write(ready[1], "x", 1);
    }
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  const auto content = seen(file);
  ASSERT_EQ(content.size(), 1U << 18);
  EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos);
}

}  // namespace
}  // namespace kestrune::base
