/*
 * Exercises the tool log from both ends: entries go in through log_tool_use and
 * append_tool_log_line, or as raw text written straight to the file, and come back through the
 * shell's query, statistics and clear commands. One temporary folder, one in-memory database and
 * one shell serve the whole suite, so each test starts by dropping the logs folder, emptying the
 * activity table and setting the shell's data folder again. Checks read the file, the table or the
 * command's JSON reply. Tests that log through the shell let the task pool go idle before they
 * look.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "commands/account_shell.h"
#include "commands/tool_log/tool_log_reader.h"
#include "commands/tool_log/tool_log_writer.h"
#include "db/open.h"
#include "db/query.h"
#include "db/support/log_capture.h"
#include "platform/tool_log_dir.h"
#include "runtime/task_pool.h"
#include "support/temp_folder.h"

namespace kestrune::commands::tool_log {
namespace {

using nlohmann::json;

// The baseline entry that tests vary. The error text, image count, cost and route are left unset
// on purpose: a call with status "error" and no error text is what later shows up as "unknown".
ToolLogEntry call(std::string tool, std::string status = "ok") {
  ToolLogEntry entry;
  entry.ts = "2025-03-01T10:00:00Z";
  entry.tool = std::move(tool);
  entry.source = "chat";
  entry.provider = "brave";
  entry.model = "m";
  entry.status = std::move(status);
  entry.duration_ms = 40;
  entry.input_summary = "query";
  entry.output_summary = "result";
  return entry;
}

// The data folder is the process-wide tool-log folder, set once for the suite.
class ToolLog : public ::testing::Test {
 protected:
  // The folder must exist and be set as the tool-log folder before anything logs, and handle_ must
  // be filled before the shell is built, because the setup callback hands it to the app.
  static void SetUpTestSuite() {
    folder_ = new kestrune::testing::TempFolder();
    platform::set_tool_log_dir(folder_->str());
    auto database = db::db_connect_memory();
    ASSERT_TRUE(database) << database.error();
    handle_ = std::make_shared<db::DatabaseHandle>(std::move(*database));
    app_ = new kestrune::testing::AccountShell(
        kestrune::testing::make_account_shell([](shell::AppHandle& app) { app.manage(handle_); }));
  }
  // Undone in the reverse order of setup: the shell goes first because it was given the handle,
  // and the folder outlasts both.
  static void TearDownTestSuite() {
    delete app_;
    handle_.reset();
    delete folder_;
  }
  // Runs before each test because the suite shares its state. Setting the data folder again
  // matters even though it never changes, since one test clears it to provoke errors; without this
  // line the tests after it would fail.
  void SetUp() override {
    app_->state->app_data_dir->set(folder_->str());
    std::filesystem::remove_all(folder_->path() / "logs");
    // The lock is held until the end of SetUp, so nothing else that takes it can touch the table
    // during the delete.
    auto guard = handle_->lock();
    ASSERT_TRUE(db::db_query(*guard->memory, "DELETE activity;"));
  }

  static std::string log_path() { return tool_log_path(folder_->str()); }
  // Returns the raw bytes, line ends included. A file that can't be opened also gives "", so an
  // empty result doesn't tell a missing file from an empty one.
  static std::string file_text() {
    std::ifstream in(log_path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Writes the strings exactly as given and adds no line ends, which lets a test lay down blank,
  // cut, CRLF or unterminated lines. It replaces an existing file, and creates the logs folder
  // because SetUp has removed it.
  static void write_lines(const std::vector<std::string>& lines) {
    std::filesystem::create_directories(folder_->path() / "logs");
    std::ofstream out(log_path(), std::ios::binary);
    for (const auto& line : lines) out << line;
  }
  static void write_entries(const std::vector<ToolLogEntry>& entries) {
    std::vector<std::string> lines;
    for (const auto& e : entries) lines.push_back(records::to_text(e) + "\n");
    write_lines(lines);
  }
  // Sorting by summary makes the row positions independent of the order in which the rows were
  // inserted. A failed query turns into an empty array, so the callers' size checks catch it.
  static json activity_rows() {
    auto guard = handle_->lock();
    auto rows = db::db_query(*guard->memory, "SELECT * FROM activity ORDER BY summary;");
    return rows ? json(*rows) : json::array();
  }
  // Expects success but does not stop on failure: the reply is parsed either way, and the message
  // carries its text.
  static json answer(std::string_view command, json payload = json::object()) {
    auto reply = app_->invoke(command, std::move(payload));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return json::parse(reply.json);
  }
  // The counterpart of answer(): an error reply has to be a JSON string, and get throws if it is
  // anything else.
  static std::string failure(std::string_view command, json payload = json::object()) {
    auto reply = app_->invoke(command, std::move(payload));
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.json;
    return json::parse(reply.json).get<std::string>();
  }
  static std::vector<std::string> tools_of(const json& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e["tool"]);
    return out;
  }

  // Static because the suite hooks and the writer threads' lambdas use them without a fixture
  // object. The two raw pointers are owned here and freed in TearDownTestSuite.
  static inline kestrune::testing::TempFolder* folder_ = nullptr;
  static inline std::shared_ptr<db::DatabaseHandle> handle_;
  static inline kestrune::testing::AccountShell* app_ = nullptr;
};

TEST_F(ToolLog, ACallBecomesALineAnActivityEntryAndALogLine) {
  // Created before the calls so that their log lines fall within its lifetime.
  db::testing::LogCapture log;
  ToolLogEntry ok = call("generate_image");
  ok.provider = "";
  // Zero is not the same as unset: this entry's summary ends in ", 0 image(s)", while the
  // fetch_page entry, whose count was never set, gets no such ending.
  ok.images_count = 0;
  ok.cost = 0.04;
  ok.route = "trellion";
  ToolLogEntry failed = call("brave_search", "error");
  ToolLogEntry injected = call("fetch_page", "ok_injection_detected");
  injected.provider = "web";
  for (auto& entry : {ok, failed, injected}) log_tool_use(entry, app_->shell->app());
  // Lets work queued by the three calls finish; reading the file and the table earlier could count
  // too few.
  runtime::wait_idle();

  const std::string text = file_text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  EXPECT_NE(text.find(records::to_text(ok) + "\n"), std::string::npos);
  // The file keeps the empty provider as it is; only the activity summary turns it into "direct".
  EXPECT_NE(text.find(R"("provider":"",)"), std::string::npos);

  const json rows = activity_rows();
  ASSERT_EQ(rows.size(), 3u);
  // Sorted by summary, the rows come back as brave_search, fetch_page, generate_image, though they
  // were logged as generate_image, brave_search, fetch_page.
  EXPECT_EQ(rows[0]["summary"], "brave_search failed: unknown (40ms)");
  EXPECT_EQ(rows[0]["level"], "error");
  EXPECT_EQ(rows[1]["summary"], "fetch_page via web (40ms)");
  // An injection status is still "info" here, although the statistics count it among the errors
  // because it is not exactly "ok".
  EXPECT_EQ(rows[1]["level"], "info");
  EXPECT_EQ(rows[2]["summary"], "generate_image via direct (40ms), 0 image(s)");
  EXPECT_EQ(rows[2]["source"], "chat");
  EXPECT_EQ(rows[2]["source_label"], "chat");
  EXPECT_EQ(rows[2]["source_id"], "");
  EXPECT_EQ(rows[2]["category"], "tool_call");
  EXPECT_EQ(rows[2]["tool"], "generate_image");
  EXPECT_EQ(rows[2]["model"], "m");
  EXPECT_EQ(rows[2]["cost"], 0.04);
  EXPECT_EQ(rows[2]["details"], "input: query\noutput: result");

  const auto lines = log.texts("kestrune_lib::commands::tool_log");
  // A failed call's line names the error and leaves the model out; a successful one names the
  // model.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[tool:brave_search] chat provider=brave error=unknown (40ms)"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[tool:fetch_page] chat provider=web model=m (40ms)"), lines.end());
}

// Eight threads log 40 entries each, so 320 lines and 320 rows must survive with no line torn or
// lost.
TEST_F(ToolLog, ConcurrentWritersLeaveWholeOwnerOnlyLines) {
  constexpr int kThreads = 8, kEach = 40;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        ToolLogEntry entry = call("tool-" + std::to_string(t));
        // A long run of one letter per thread makes each line over 2000 bytes, so a write split or
        // mixed with another thread's is likely to show.
        entry.input_summary = std::string(2000, static_cast<char>('a' + t));
        entry.output_summary = std::to_string(i);
        log_tool_use(entry, app_->shell->app());
      }
    });
  }
  // The joins come before the wait: the pool could be idle for a moment while writers still had
  // entries to log.
  for (auto& w : writers) w.join();
  runtime::wait_idle();

  std::istringstream lines(file_text());
  int whole = 0;
  std::map<std::string, int> next_of;  // each writer's lines stay in the order it logged them
  for (std::string line; std::getline(lines, line); ++whole) {
    auto entry = records::from_text<ToolLogEntry>(line);
    ASSERT_TRUE(entry) << line.substr(0, 80);
    // A tool not yet in the map starts at 0, so its first line must carry "0", the next "1" and so
    // on. This proves the order within one thread, while lines of different threads may mix
    // freely.
    EXPECT_EQ(entry->output_summary, std::to_string(next_of[entry->tool]++)) << entry->tool;
  }
  EXPECT_EQ(whole, kThreads * kEach);
  EXPECT_EQ(activity_rows().size(), static_cast<std::size_t>(kThreads * kEach));  // same second, all kept

  struct stat info {};
  ASSERT_EQ(::stat(log_path().c_str(), &info), 0);
  // The mask drops the file-type bits that stat also reports. What is left must be read and write
  // for the owner alone, and for the folder below also the owner's search bit.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((folder_->path() / "logs").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// How many lines outlast the clears depends on timing, so only their wholeness is checked until
// the writer has been joined; after that one more clear must leave nothing.
TEST_F(ToolLog, AClearDuringAppendsLeavesOnlyWholeLines) {
  std::thread writer([] {
    for (int i = 0; i < 200; ++i) append_tool_log_line(call("t" + std::to_string(i)), folder_->str());
  });
  for (int i = 0; i < 20; ++i) EXPECT_EQ(answer("tool_log_clear"), "Tool log cleared");
  writer.join();
  std::istringstream lines(file_text());
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(records::from_text<ToolLogEntry>(line)) << line;
  }
  EXPECT_EQ(answer("tool_log_clear"), "Tool log cleared");
  EXPECT_EQ(file_text(), "");
}

TEST_F(ToolLog, QueriesFilterNewestFirstAndPage) {
  ToolLogEntry a = call("brave_search");
  a.input_summary = "Weather in PARIS";
  ToolLogEntry b = call("fetch_page", "error");
  b.provider = "web";
  b.error = "Connection refused by paris-host";
  ToolLogEntry c = call("run_code");
  c.source = "agent";
  c.provider = "";
  c.output_summary = "ok";
  ToolLogEntry d = call("Fetch_Page");
  d.status = "ok_js_rendered";
  // Only a, b, c and d may come back. Between them lie a cut record, a blank line, plain text, an
  // object without a duration and bytes that are not UTF-8. Line c ends in CRLF and d has no line
  // end at all, yet both count.
  write_lines({records::to_text(a) + "\n", "{\"ts\":\"cut off in the mid", "\n", "not json at all\n",
               "{\"ts\":\"t\",\"tool\":\"x\",\"source\":\"s\",\"provider\":\"\",\"model\":\"\",\"status\":\"ok\","
               "\"inputSummary\":\"\",\"outputSummary\":\"\"}\n",
               "\xff\xfe\n", records::to_text(b) + "\n", records::to_text(c) + "\r\n", records::to_text(d)});

  struct Case {
    json args;
    std::vector<std::string> tools;
  };
  // The field filters match exactly: "fetch_page" skips "Fetch_Page", and an empty provider
  // selects only the entry without one. Search ignores case and an empty search matches
  // everything, so "PARIS" finds b by its error and a by its input, newest first. Paging comes
  // after the ordering: offset 3 of four entries leaves one, even with limit 2.
  const Case cases[] = {
      {json::object(), {"Fetch_Page", "run_code", "fetch_page", "brave_search"}},
      {{{"filters", nullptr}}, {"Fetch_Page", "run_code", "fetch_page", "brave_search"}},
      {{{"filters", json::object()}}, {"Fetch_Page", "run_code", "fetch_page", "brave_search"}},
      {{{"filters", {{"tool", "fetch_page"}}}}, {"fetch_page"}},
      {{{"filters", {{"source", "agent"}}}}, {"run_code"}},
      {{{"filters", {{"status", "error"}}}}, {"fetch_page"}},
      {{{"filters", {{"provider", ""}}}}, {"run_code"}},
      {{{"filters", {{"search", "PARIS"}}}}, {"fetch_page", "brave_search"}},
      {{{"filters", {{"search", ""}}}}, {"Fetch_Page", "run_code", "fetch_page", "brave_search"}},
      {{{"filters", {{"search", "brave"}}}}, {}},  // never on tool, source, provider or model
      {{{"filters", json::array({nullptr, nullptr, "error"})}}, {"fetch_page"}},
      {{{"limit", 2}}, {"Fetch_Page", "run_code"}},
      {{{"limit", 2}, {"offset", 3}}, {"brave_search"}},
      {{{"limit", 0}}, {}},
      {{{"offset", 9}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tools_of(answer("tool_log_query", c.args)), c.tools) << c.args;

  // Compares the reply's text instead of parsed JSON, so key order and number form must match the
  // stored line as well.
  EXPECT_EQ(app_->invoke("tool_log_query", {{"limit", 1}}).json, "[" + records::to_text(d) + "]");
}

// With 130 lines the reply holds t129 down to t30.
TEST_F(ToolLog, QueriesReturnAtMostAHundredByDefault) {
  std::vector<ToolLogEntry> many;
  for (int i = 0; i < 130; ++i) many.push_back(call("t" + std::to_string(i)));
  write_entries(many);
  const json all = answer("tool_log_query");
  ASSERT_EQ(all.size(), 100u);
  EXPECT_EQ(all[0]["tool"], "t129");
}

TEST_F(ToolLog, StatisticsCountEveryValidLine) {
  std::vector<ToolLogEntry> entries;
  for (int i = 0; i < 25; ++i) {
    ToolLogEntry e = call("brave_search", "error");
    e.error = "failure " + std::to_string(i);
    e.duration_ms = 10;
    entries.push_back(e);
  }
  // Four successful-looking calls of which only two are exactly "ok"; the other two move into the
  // errors count, giving 25 + 2 = 27.
  for (const char* status : {"ok", "ok", "ok_js_rendered", "ok_injection_detected"}) {
    ToolLogEntry e = call("fetch_page", status);
    e.provider = "";
    e.source = "agent";
    e.duration_ms = 11;
    entries.push_back(e);
  }
  write_entries(entries);
  {
    // Adds a broken line that the total of 29 must not include. The block closes the stream, so
    // the line is in the file before the command reads it.
    std::ofstream append(log_path(), std::ios::app);
    append << "{\"ts\":\"cut\n";
  }
  const json stats = answer("tool_log_stats");
  EXPECT_EQ(stats["total"], 29);
  EXPECT_EQ(stats["ok"], 2);
  EXPECT_EQ(stats["errors"], 27);
  // (250 + 44) / 29 is 294 / 29, which integer division brings down to 10.
  EXPECT_EQ(stats["avgDurationMs"], (25 * 10 + 4 * 11) / 29);
  EXPECT_EQ(stats["byTool"], json::parse(R"([["brave_search",25],["fetch_page",4]])"));
  EXPECT_EQ(stats["byProvider"], json::parse(R"([["brave",25],["",4]])"));
  EXPECT_EQ(stats["bySource"], json::parse(R"([["chat",25],["agent",4]])"));
  // The list is narrower than the errors count: it starts with "failure 24" although two later
  // entries have a status other than "ok". Ten entries, newest first, run from 24 down to 15.
  ASSERT_EQ(stats["recentErrors"].size(), 10u);
  EXPECT_EQ(stats["recentErrors"][0]["error"], "failure 24");
  EXPECT_EQ(stats["recentErrors"][9]["error"], "failure 15");
  std::vector<std::string> keys;
  // The plain json type sorts its keys, so the order in the reply can only be seen through
  // ordered_json.
  const auto ordered = nlohmann::ordered_json::parse(app_->invoke("tool_log_stats").json);
  for (const auto& item : ordered.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"total", "ok", "errors", "byTool", "byProvider", "bySource",
                                            "avgDurationMs", "recentErrors"}));
}

// A missing file is an error for a query, all zeros for the statistics and a success for a clear,
// which must not create the file. With no data folder set, all three fail alike.
TEST_F(ToolLog, WithoutAFileOrAFolder) {
  EXPECT_EQ(failure("tool_log_query"), "No tool log yet: No such file or directory (os error 2)");
  EXPECT_EQ(answer("tool_log_stats"), json::parse(R"({"total":0,"ok":0,"errors":0,"byTool":[],"byProvider":[],
      "bySource":[],"avgDurationMs":0,"recentErrors":[]})"));
  EXPECT_EQ(answer("tool_log_clear"), "Tool log cleared");
  EXPECT_FALSE(std::filesystem::exists(log_path()));

  app_->state->app_data_dir->set(std::nullopt);
  for (const char* command : {"tool_log_query", "tool_log_stats", "tool_log_clear"}) {
    EXPECT_EQ(failure(command), "No app data dir") << command;
  }
}

TEST_F(ToolLog, BadArgumentsGetTheDecodersTexts) {
  // Only a fragment of each message is checked, enough to show that the wrong type was named.
  EXPECT_NE(failure("tool_log_query", {{"filters", {{"tool", 5}}}}).find("expected a string"), std::string::npos);
  EXPECT_NE(failure("tool_log_query", {{"limit", "ten"}}).find("usize"), std::string::npos);
}

}  // namespace
}  // namespace kestrune::commands::tool_log
