// graph_ingest, graph_clear and graph_list_projects through the headless shell on the real engine
// in memory: event order and counts, call weights, stored code byte for byte, the registry row.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "commands/account_shell.h"
#include "db/open.h"
#include "db/projects.h"
#include "db/query.h"
#include "support/temp_folder.h"

namespace kestrune::commands::code_graph {
namespace {

using nlohmann::json;

// A source whose text is full of what must never become statement text.
constexpr std::string_view kHostileGo = R"go(package p

// '; DELETE code_file; -- \' \\ "quoted" ` $rows
func Quote() string {
	return "it's \\ a \"test\" '); REMOVE TABLE code_function; --"
}

func Caller() {
	Target()
	Target()
	Target()
	Quote()
}

func Target() {}
)go";

// Each test gets its own database in memory and its own shell, joined by one handle: commands run
// through app_, and the rows they leave are read back through handle_. folder_ is the tree to
// ingest and sink_ catches what the ingest logs.
class GraphIngest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::db_connect_memory();
    ASSERT_TRUE(opened) << opened.error();
    handle_ = std::make_shared<db::DatabaseHandle>(std::move(*opened));
    // The shell receives the same shared handle that query() locks, so a test sees exactly what a
    // command wrote.
    app_ = testing::make_account_shell([this](shell::AppHandle& app) { app.manage(handle_); });
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    // Level and text only: a timestamp would make the exact comparison of log lines impossible.
    sink_->set_pattern("%l %v");
    // register_logger throws when the name is already taken, so any earlier logger of this name
    // has to go first.
    spdlog::drop("kestrune_lib::ingest");
    spdlog::register_logger(std::make_shared<spdlog::logger>("kestrune_lib::ingest", sink_));
  }
  // The logger sits in spdlog's global registry and would otherwise outlive the test together with
  // its sink.
  void TearDown() override { spdlog::drop("kestrune_lib::ingest"); }

  // Progress events in the order the shell recorded them. They pile up over several commands until
  // clear_events, so indexes count from the first ingest since then.
  std::vector<json> events() {
    std::vector<json> out;
    for (const auto& e : app_.shell->events()) {
      if (e.name == "graph-ingest-progress") out.push_back(json::parse(e.payload_json));
    }
    return out;
  }

  // One guard covers both the choice of project and the statement, so the project cannot be
  // switched in between. A failed statement records a test failure before it yields an empty list,
  // so a check for emptiness cannot pass unnoticed on an error.
  std::vector<json> query(const std::string& project, const std::string& statement) {
    auto guard = handle_->lock();
    auto selected = db::db_use_project_namespace(*guard, project);
    EXPECT_TRUE(selected) << selected.error();
    auto rows = db::db_query(*guard->registry, statement);
    EXPECT_TRUE(rows) << rows.error();
    return rows ? *rows : std::vector<json>{};
  }

  std::shared_ptr<db::DatabaseHandle> handle_;
  testing::AccountShell app_;
  kestrune::testing::TempFolder folder_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// Five files are written but three count: d.txt and the file under .github are passed over, while
// b_bad.go counts towards the total and then fails to decode.
TEST_F(GraphIngest, EventsCountsWeightsAndStoredCode) {
  folder_.write("a.go", std::string(kHostileGo));
  folder_.write("b_bad.go", "package p\n\xff\xfe\n");
  folder_.write("c.py", "def helper():\n    Target()\n");
  folder_.write("d.txt", "not source\n");
  folder_.write(".github/hidden.go", "package p\nfunc Hidden() {}\n");

  // The name holds a space and a dot on purpose. The registry row at the end shows both turned
  // into underscores, while query() goes on using the raw spelling.
  auto reply = app_.invoke("graph_ingest", {{"namespace", "web app.beta"}, {"directoryPath", folder_.str()}});
  ASSERT_TRUE(reply.ok) << reply.json;
  const json answer = json::parse(reply.json);

  const auto seen = events();
  ASSERT_EQ(seen.size(), 6u) << json(seen).dump();
  EXPECT_EQ(seen[0], (json{{"type", "started"}, {"total_files", 3}}));
  EXPECT_EQ(seen[1], (json{{"type", "file_processed"}, {"path", "a.go"}, {"functions", 3}, {"current", 1},
                           {"total", 3}}));
  EXPECT_EQ(seen[2], (json{{"type", "error"},
                           {"message", "Parse error for b_bad.go: stream did not contain valid UTF-8"}}));
  // The unreadable file uses up position 2 without a file_processed event, so current goes from 1
  // to 3.
  EXPECT_EQ(seen[3], (json{{"type", "file_processed"}, {"path", "c.py"}, {"functions", 1}, {"current", 3},
                           {"total", 3}}));
  // Calls are counted here one by one, before they merge into edges: three to Target and one to
  // Quote from Caller, plus one from helper, make 5.
  EXPECT_EQ(seen[4], (json{{"type", "writing"}, {"files", 2}, {"functions", 4}, {"calls", 5}}));
  // The log names the full path in its quoted debug form.
  EXPECT_EQ(sink_->last_formatted(), std::vector<std::string>{"warning Parse error for \"" +
                                                              (folder_.path() / "b_bad.go").string() +
                                                              "\": stream did not contain valid UTF-8\n"});
  // The command's reply and the last event are the same object.
  EXPECT_EQ(seen[5], answer);
  EXPECT_EQ(answer["type"], "completed");
  EXPECT_EQ(answer["files"], 2);
  EXPECT_EQ(answer["functions"], 4);
  EXPECT_EQ(answer["containment_edges"], 4);
  EXPECT_EQ(answer["call_edges"], 3);  // Caller->Target (weight 3), Caller->Quote, helper->Target
  // The duration differs from run to run, so only its type is checked.
  EXPECT_TRUE(answer["duration_ms"].is_number_unsigned());

  const std::string project = "web app.beta";
  auto weights = query(project, "SELECT in.name AS caller, out.name AS callee, weight FROM code_calls;");
  // The statement asks for no order. Keys are dumped alphabetically, so callee decides first and
  // caller next: Quote, then Target from Caller, then Target from helper.
  std::ranges::sort(weights, [](const json& a, const json& b) { return a.dump() < b.dump(); });
  EXPECT_EQ(json(weights), json::parse(R"([{"callee":"Quote","caller":"Caller","weight":1},
                                           {"callee":"Target","caller":"Caller","weight":3},
                                           {"callee":"Target","caller":"helper","weight":1}])"));
  auto quote = query(project, "SELECT code FROM code_function WHERE name = 'Quote';");
  ASSERT_EQ(quote.size(), 1u);
  // The stored text starts at func, without the comment above it, and keeps both backslashes and
  // quotes as they stood in the source.
  EXPECT_EQ(quote[0]["code"], "func Quote() string {\n\treturn \"it's \\\\ a \\\"test\\\" '); REMOVE TABLE "
                              "code_function; --\"\n}");
  // b_bad.go leaves no file row.
  EXPECT_EQ(query(project, "SELECT count() AS c FROM code_file GROUP ALL;")[0]["c"], 2);

  auto projects = app_.invoke("graph_list_projects");
  ASSERT_TRUE(projects.ok) << projects.json;
  const json rows = json::parse(projects.json);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["name"], "web_app_beta");
  EXPECT_EQ(rows[0]["db_name"], "project_web_app_beta");
  EXPECT_EQ(rows[0]["path"], folder_.str());
  EXPECT_EQ(rows[0]["stats"], (json{{"call_edges", 3}, {"containment_edges", 4}, {"files", 2}, {"functions", 4}}));
}

// Both init functions share one id, which makes the three figures differ: 3 functions parsed, 2
// distinct ids reported, 3 rows stored.
TEST_F(GraphIngest, StoreCodeFalseAndDuplicateIdsCountOnce) {
  folder_.write("m.go", "package p\nfunc init() { a() }\nfunc init() { a() }\nfunc a() {}\n");
  auto reply = app_.invoke("graph_ingest", {{"namespace", "dups"}, {"directoryPath", folder_.str()},
                                            {"storeCode", false}});
  ASSERT_TRUE(reply.ok) << reply.json;
  const json answer = json::parse(reply.json);
  const auto seen = events();
  EXPECT_EQ(seen[2], (json{{"type", "writing"}, {"files", 1}, {"functions", 3}, {"calls", 2}}));
  EXPECT_EQ(answer["functions"], 2);  // two rows, one qualified id
  // Each init calls a() once. With a shared id the two calls become one edge of weight 2.
  EXPECT_EQ(answer["call_edges"], 1);
  EXPECT_EQ(query("dups", "SELECT count() AS c FROM code_function GROUP ALL;")[0]["c"], 3);
  // Without storeCode the field is absent from the rows, not an empty string.
  EXPECT_TRUE(query("dups", "SELECT id FROM code_function WHERE code != NONE;").empty());
  EXPECT_EQ(query("dups", "SELECT weight FROM code_calls;")[0]["weight"], 2);
}

TEST_F(GraphIngest, EmptyOrMissingFolderEmptiesTheGraphAndClearKeepsTheRegistry) {
  folder_.write("x.go", "package p\nfunc X() {}\n");
  ASSERT_TRUE(app_.invoke("graph_ingest", {{"namespace", "p"}, {"directoryPath", folder_.str()}}).ok);
  // Drops the first ingest's events so that the indexes below start at the second one.
  app_.shell->clear_events();

  // A folder that does not exist counts as one with no files: the command succeeds, sends no
  // writing event, and replaces the earlier graph with an empty one.
  auto reply = app_.invoke("graph_ingest", {{"namespace", "p"}, {"directoryPath", folder_.str() + "/missing"}});
  ASSERT_TRUE(reply.ok) << reply.json;
  const auto seen = events();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (json{{"type", "started"}, {"total_files", 0}}));
  EXPECT_EQ(seen[1]["type"], "completed");
  EXPECT_EQ(seen[1]["functions"], 0);
  EXPECT_EQ(json::parse(reply.json), seen[1]);
  EXPECT_TRUE(query("p", "SELECT * FROM code_function;").empty());

  // Fills the graph again, so that graph_clear has rows to remove and the registry figures are not
  // zero.
  ASSERT_TRUE(app_.invoke("graph_ingest", {{"namespace", "p"}, {"directoryPath", folder_.str()}}).ok);
  auto cleared = app_.invoke("graph_clear", {{"namespace", "p"}});
  ASSERT_TRUE(cleared.ok) << cleared.json;
  EXPECT_EQ(cleared.json, "null");
  EXPECT_TRUE(query("p", "SELECT * FROM code_file;").empty());
  const json rows = json::parse(app_.invoke("graph_list_projects").json);
  // Three ingests under one name leave a single registry row.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["stats"]["functions"], 1);  // the registry keeps the last ingest's figures

  auto never = app_.invoke("graph_clear", {{"namespace", "never ingested"}});
  EXPECT_TRUE(never.ok) << never.json;
}

// In turn: nothing given, no directoryPath, a number as namespace, a string as storeCode. The
// empty event list shows that each is refused before the started event.
TEST_F(GraphIngest, MalformedArgumentsAnswerTheDecodersText) {
  for (const json& args : {json::object(), json{{"namespace", "p"}}, json{{"namespace", 5}, {"directoryPath", "/"}},
                           json{{"namespace", "p"}, {"directoryPath", "/"}, {"storeCode", "yes"}}}) {
    auto reply = app_.invoke("graph_ingest", args);
    EXPECT_FALSE(reply.ok) << args.dump();
    EXPECT_TRUE(events().empty());
  }
  EXPECT_NE(app_.invoke("graph_ingest", json::object()).json.find("namespace"), std::string::npos);
  EXPECT_FALSE(app_.invoke("graph_clear", json::object()).ok);
}

}  // namespace
}  // namespace kestrune::commands::code_graph
