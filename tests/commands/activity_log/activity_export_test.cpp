/*
 * Runs the export and clear commands through the headless application over the in-memory store,
 * then checks what they leave behind: the file's path, bytes and permissions, the rows still
 * stored, and the error texts. The export tests point HOME at a temporary folder before the
 * command runs, since the answered path lies below it. Entries go in through the fixture, the
 * command answers with a path, and the file is read back from there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "commands/activity_log/activity_export.h"
#include "commands/activity_log/activity_fixture.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::activity_log {
namespace {

using nlohmann::json;
using testing::ActivityStore;

// Binary mode keeps line ends as they were written. A file that cannot be opened reads as an empty
// string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ActivityExport : public ActivityStore {
 protected:
  // The inherited set-up comes first because it empties the tables; overriding it without that
  // call would let entries leak from one test into the next.
  void SetUp() override {
    ActivityStore::SetUp();
    env_.set("HOME", home_.str());
  }
  // Two entries whose texts need every rule of the CSV escape.
  static void store_two() {
    // This entry has neither tool nor model, so its CSV row shows how absent values are written:
    // as empty fields.
    ActivityEntry older = entry_at("chat", "c1", "2025-03-01T10:00:00Z", "plain summary");
    older.source_label = "Chat";
    older.category = "message";
    older.cost = 12;
    store(older);
    ActivityEntry newer = entry_at("agent", "s1", "2025-03-01T10:00:01Z", "said \"hi\",\nthen left");
    newer.source_label = "Agent, main";
    newer.level = "error";
    newer.category = "tool_error";
    newer.tool = "run,shell";
    newer.model = "m,1";
    newer.details = "not exported to CSV";
    newer.cost = 0.5;
    store(newer);
  }
  // Members are destroyed in reverse order, so env_ goes before the folder that HOME names.
  kestrune::testing::TempFolder home_;
  kestrune::testing::ScopedEnv env_;
};

// Rows come newest first. The cost has four decimals, so 0.5 becomes 0.5000 and 12 becomes
// 12.0000. A line break inside a quoted summary stays as it is, which makes the newer row span two
// lines of the file.
TEST_F(ActivityExport, CsvEscapesEveryField) {
  store_two();
  const std::string path = answer("activity_log_export", {{"filters", json::object()}, {"format", "csv"}});
  EXPECT_TRUE(path.starts_with(home_.str() + "/.kestruneapp/activity/export-")) << path;
  EXPECT_TRUE(path.ends_with("Z.csv")) << path;
  // The whole path is searched, so a colon in the temporary folder's own name would fail this too.
  EXPECT_EQ(path.find(':'), std::string::npos);
  EXPECT_EQ(read_file(path),
            "ts,source,sourceId,sourceLabel,level,category,tool,summary,cost,model\n"
            "2025-03-01T10:00:01Z,agent,s1,\"Agent, main\",error,tool_error,\"run,shell\",\"said \"\"hi\"\",\nthen "
            "left\",0.5000,\"m,1\"\n"
            "2025-03-01T10:00:00Z,chat,c1,Chat,info,message,,plain summary,12.0000,\n");
  // The mask leaves the permission bits: reading and writing for the owner, nothing for group and
  // others.
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The format is matched exactly: "CSV" in capitals and an empty format give JSON lines just as
// "json" does. The level filter leaves one entry, and the line break in its summary is escaped, so
// the file holds a single "\n", the one that ends the line.
TEST_F(ActivityExport, JsonLinesHoldTheEntriesJsonForm) {
  store_two();
  for (const char* format : {"json", "CSV", ""}) {
    const std::string path =
        answer("activity_log_export", {{"filters", {{"levels", {"error"}}}}, {"format", format}});
    EXPECT_TRUE(path.ends_with(".jsonl")) << format;
    const std::string text = read_file(path);
    ASSERT_TRUE(text.ends_with("\n"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    // The ordered form keeps the keys as written, whereas plain json sorts them, and begin() would
    // then say nothing about the first key in the file.
    const auto line = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(line["summary"], "said \"hi\",\nthen left");
    EXPECT_EQ(line["details"], "not exported to CSV");
    EXPECT_EQ(line["cost"], 0.5);
    EXPECT_EQ(line.begin().key(), "id");
  }
}

TEST_F(ActivityExport, AnExportOfNothingStillWritesItsFile) {
  const std::string csv = answer("activity_log_export", {{"filters", json::object()}, {"format", "csv"}});
  EXPECT_EQ(read_file(csv), "ts,source,sourceId,sourceLabel,level,category,tool,summary,cost,model\n");
  const std::string lines = answer("activity_log_export", {{"filters", json::object()}, {"format", "jsonl"}});
  EXPECT_EQ(read_file(lines), "");
}

TEST_F(ActivityExport, FailuresNameTheirStep) {
  store_two();  // the time is cast only where a row is compared
  EXPECT_TRUE(failure("activity_log_export", {{"filters", {{"until", "later"}}}, {"format", "csv"}})
                  .starts_with("Query failed: "));
  // The first text has a valid date-time as its prefix, the second names a 31st of June. Both are
  // refused with the full text in the error.
  for (const std::string bad : {"2025-03-01T10:00:00Zgarbage", "2025-06-31T00:00:00Z"}) {
    for (const char* key : {"since", "until"})
      EXPECT_EQ(failure("activity_log_export", {{"filters", {{key, bad}}}, {"format", "csv"}}),
                "Query failed: Invalid date: " + bad);
  }
  // This must come before the next line creates that name: the failed queries above have not even
  // made the folder.
  EXPECT_FALSE(std::filesystem::exists(home_.path() / ".kestruneapp"));
  // A regular file in the folder's place makes the export fail at its writing step, after the
  // query has succeeded.
  home_.write(".kestruneapp", "a file where the folder should be");
  EXPECT_TRUE(failure("activity_log_export", {{"filters", json::object()}, {"format", "csv"}})
                  .starts_with("Write export: "));
}

// A leading "=", "+", "-", "@", tab or carriage return gets an apostrophe, and the quoting rule
// then applies to the result. So "\rcmd" gets both, "+1" the apostrophe alone, and "a=b" neither,
// as its sign is not at the start.
TEST(ActivityCsv, EscapeRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"x\"", "\"say \"\"x\"\"\""},
      {"a\nb", "\"a\nb\""},
      {"a\rb", "\"a\rb\""},
      // Formula starts are kept as text.
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1", "'+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tcmd", "'\tcmd"},
      {"\rcmd", "\"'\rcmd\""},
      {"a=b", "a=b"},
  };
  for (const auto& [value, written] : cases) EXPECT_EQ(csv_escape(value), written) << value;
}

// A suite of its own, so the inherited suite set-up opens a separate store for it. No files are
// written here, hence no HOME.
class ActivityClear : public ActivityStore {};

// The bound is exclusive and the answer is the number of entries removed: of the seconds 0, 1 and
// 2, clearing before second 1 removes one and leaves two.
TEST_F(ActivityClear, BeforeKeepsItsOwnSecondAndCountsTheRest) {
  EXPECT_EQ(answer("activity_log_clear"), 0);
  for (const char* ts : {"2025-03-01T10:00:00Z", "2025-03-01T10:00:01Z", "2025-03-01T10:00:02Z"}) {
    store(entry_at("chat", "c", ts));
  }
  EXPECT_EQ(answer("activity_log_clear", {{"before", "2025-03-01T10:00:01Z"}}), 1);
  const json left = rows("SELECT ts FROM activity ORDER BY ts;");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0]["ts"], "2025-03-01T10:00:01Z");

  // Only a whole date-time reaches the database; a valid prefix with a statement after it clears
  // nothing.
  for (const std::string bad : {"not a time", "2099-01-01T00:00:00Z'; DELETE activity; --", "2099-01-01T00:00:00Z ",
                                "2099-01-01", ""}) {
    EXPECT_EQ(failure("activity_log_clear", {{"before", bad}}), "Invalid date: " + bad);
  }
  // Both entries survive the refused calls above, so a bad time is not read as a missing one,
  // which would clear the table.
  EXPECT_EQ(rows("SELECT ts FROM activity;").size(), 2u);

  // Null means the same as no bound: everything left goes, and the answer is 2.
  EXPECT_EQ(answer("activity_log_clear", {{"before", nullptr}}), 2);
  EXPECT_TRUE(rows("SELECT ts FROM activity;").empty());
}

}  // namespace
}  // namespace kestrune::commands::activity_log
