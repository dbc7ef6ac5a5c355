// The code graph's read commands through the headless shell, on graphs the real ingest made:
// name search stages, callers and expansion over cycles, file views, counts and dashboards over
// several projects, vector, similar and fused search on planted vectors.
#include "commands/code_graph/graph_fixture.h"

#include <algorithm>
#include <set>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "db/embedding_server_config.h"
#include "fakes/embedding_server.h"

namespace kestrune::commands::code_graph {
namespace {

// Keeps the order of the rows, so a result can be compared for ranking as well as content. A row
// without a name gives an empty string.
std::vector<std::string> names(const json& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.value("name", ""));
  return out;
}

class GraphQueries : public GraphFixture {
 protected:
  // 28 functions: 24 fillers, two names with "parse" and two with "Config". The fillers keep each
  // searched word rare, which the check for a relevance above zero relies on, and outnumber the
  // default limit of 20.
  void ingest_search_tree(const std::string& project) {
    auto functions = filler("util", 24);
    functions.push_back({"parseFile", {}, 0});
    functions.push_back({"parseLine", {}, 0});
    functions.push_back({"readConfig", {}, 0});
    functions.push_back({"writeConfig", {}, 0});
    ingest(project, {{"search.go", go_source(functions)}});
  }
  // A -> B -> C -> A, Self -> Self, Lone; Caller1 and Caller2 call B.
  void ingest_call_tree(const std::string& project) {
    // Ten fillers and seven named functions make 17, the count the cycle test checks at its end.
    auto functions = filler("pad", 10);
    functions.push_back({"StepA", {"StepB"}, 0});
    functions.push_back({"StepB", {"StepC"}, 0});
    functions.push_back({"StepC", {"StepA"}, 0});
    functions.push_back({"Self", {"Self"}, 0});
    functions.push_back({"Lone", {}, 0});
    functions.push_back({"Caller1", {"StepB"}, 0});
    functions.push_back({"Caller2", {"StepB"}, 0});
    ingest(project, {{"calls.go", go_source(functions)}});
  }
};

// Walks the search from full text to substring, then through limits and inputs that must find
// nothing.
TEST_F(GraphQueries, NameSearchStagesLimitsAndEmptyInputs) {
  ingest_search_tree("names");
  // Full text: case folded, ranked, with relevance.
  json rows = call("graph_search", {{"namespace", "names"}, {"query", "PARSE"}});
  auto found = names(rows);
  // Both names match "parse" alike, so their order by relevance is not something to rely on.
  std::ranges::sort(found);
  EXPECT_EQ(found, (std::vector<std::string>{"parseFile", "parseLine"}));
  for (const auto& row : rows) {
    EXPECT_TRUE(row["relevance"].is_number());
    EXPECT_GT(row["relevance"].get<double>(), 0.0) << "corpus too small for BM25";
    EXPECT_TRUE(row["id"].get<std::string>().starts_with("code_function:"));
    // Search rows leave the vector out, unlike the rows of graph_file.
    EXPECT_FALSE(row.contains("embedding"));
  }
  // A fragment that is no token: the substring stage, by name, without relevance.
  rows = call("graph_search", {{"namespace", "names"}, {"query", "Config"}});
  EXPECT_EQ(names(rows).size(), 2u);
  rows = call("graph_search", {{"namespace", "names"}, {"query", "onfi"}});
  // Compared without sorting, since the substring stage itself has to return the rows by name.
  EXPECT_EQ(names(rows), (std::vector<std::string>{"readConfig", "writeConfig"}));
  for (const auto& row : rows) EXPECT_FALSE(row.contains("relevance"));

  struct Case {
    json args;
    std::size_t count;
  };
  // An absent limit and a null one both mean 20, which shows because 24 names match "util". A
  // limit of 0, an empty query and a project never ingested answer with an empty list, not an
  // error.
  const Case cases[] = {
      {{{"namespace", "names"}, {"query", ""}}, 0},
      {{{"namespace", "names"}, {"query", "util"}, {"limit", 0}}, 0},
      {{{"namespace", "names"}, {"query", "util"}}, 20},  // default limit
      {{{"namespace", "names"}, {"query", "util"}, {"limit", nullptr}}, 20},
      {{{"namespace", "names"}, {"query", "util"}, {"limit", 3}}, 3},
      {{{"namespace", "never-ingested"}, {"query", "parse"}}, 0},
      {{{"namespace", "names"}, {"query", "'; DELETE code_function; --"}}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(call("graph_search", c.args).size(), c.count) << c.args.dump();
  // 24 + 4 rows are still there, so the DELETE in the last query was handled as search text.
  EXPECT_EQ(query("names", "SELECT count() AS c FROM code_function GROUP ALL;")[0]["c"], 28);

  // A negative limit and a missing query are refused, where a limit of 0 was accepted.
  EXPECT_NE(error("graph_search", {{"namespace", "names"}, {"query", "x"}, {"limit", -1}}), "");
  EXPECT_NE(error("graph_search", {{"namespace", "names"}}), "");
}

// The lines each search stage and the caller walk log, as written.
TEST_F(GraphQueries, SearchAndCallerStagesLogTheirLines) {
  ingest_search_tree("logged");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
  // The message alone, so that lines compare exactly without level or time.
  sink->set_pattern("%v");
  spdlog::drop("kestrune_lib::db::code_graph");
  spdlog::register_logger(std::make_shared<spdlog::logger>("kestrune_lib::db::code_graph", sink));
  // Captures sink by reference, so after each reassignment below it reads the new buffer and not
  // the first one.
  auto lines = [&] {
    auto out = sink->last_formatted();
    for (auto& line : out) line.pop_back();  // the line end
    return out;
  };
  struct Case {
    std::string query;
    std::vector<std::string> lines;
  };
  // "onfi" is part of two names and stops at the second stage. "zzz" is in none and falls through
  // to the filter in process, with one line logged for each step.
  const Case cases[] = {
      {"onfi",
       {"graph_search 'onfi': 0 FTS results, trying substring", "graph_search 'onfi': 2 results (substring)"}},
      {"zzz",
       {"graph_search 'zzz': 0 FTS results, trying substring",
        "graph_search 'zzz': 0 substring results, filtering in process",
        "graph_search 'zzz': 0 results (in-process filter)"}},
  };
  for (const auto& c : cases) {
    // A new buffer for each case keeps the previous search's lines out of the comparison. The
    // registered logger stays the same and only its sink list is swapped.
    sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
    sink->set_pattern("%v");
    spdlog::get("kestrune_lib::db::code_graph")->sinks() = {sink};
    call("graph_search", {{"namespace", "logged"}, {"query", c.query}});
    EXPECT_EQ(lines(), c.lines) << c.query;
  }
  // An id that is no record id walks the steps of a failed traversal.
  sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
  sink->set_pattern("%v");
  spdlog::get("kestrune_lib::db::code_graph")->sinks() = {sink};
  // The caller still gets an empty list rather than an error; only the log tells that both lookups
  // came up empty.
  EXPECT_EQ(call("graph_callers", {{"namespace", "logged"}, {"functionId", "not an id"}}), json::array());
  EXPECT_EQ(lines(), (std::vector<std::string>{"get_callers(not an id): traversal empty, trying edge table",
                                               "get_callers(not an id): 0 IDs discovered \u2192 0 full records"}));
  // Takes the logger and its sink out of the global registry, so later tests do not write into
  // this buffer.
  spdlog::drop("kestrune_lib::db::code_graph");
}

// The order of the two ingests matters: the project ingested last comes first in the answer.
TEST_F(GraphQueries, SearchAllTagsRowsNewestProjectFirstAndCuts) {
  ingest_search_tree("older");
  // Two names without "parse" stand beside the match, so the word is not in every row of this
  // small project.
  ingest("newer", {{"n.go", go_source({{"parseNumber", {}, 0}, {"otherThing", {}, 0}, {"moreThings", {}, 0}})}});
  json rows = call("graph_search_all", {{"query", "parse"}, {"limit", 2}});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["name"], "parseNumber");
  EXPECT_EQ(rows[0]["_project"], "newer");
  // Three rows match and the limit cuts them to two. Which of the two older matches survives is
  // left open, so only its project is checked.
  EXPECT_EQ(rows[1]["_project"], "older");
  EXPECT_EQ(call("graph_search_all", {{"query", "parse"}}).size(), 3u);
}

TEST_F(GraphQueries, CallersExpansionAndContextOverCycles) {
  ingest_call_tree("calls");
  // Tests find records by name, because the ids are not known beforehand.
  const std::string a = id_of("calls", "StepA"), b = id_of("calls", "StepB"), self = id_of("calls", "Self"),
                    lone = id_of("calls", "Lone");
  auto callers = names(call("graph_callers", {{"namespace", "calls"}, {"functionId", b}}));
  // Callers are compared as a set; the order of the answer is not part of this check.
  std::ranges::sort(callers);
  EXPECT_EQ(callers, (std::vector<std::string>{"Caller1", "Caller2", "StepA"}));
  EXPECT_EQ(call("graph_callers", {{"namespace", "calls"}, {"functionId", b}, {"limit", 1}}).size(), 1u);
  EXPECT_EQ(call("graph_callers", {{"namespace", "calls"}, {"functionId", b}, {"limit", 0}}).size(), 0u);
  // A function that calls itself is listed as its own caller.
  EXPECT_EQ(names(call("graph_callers", {{"namespace", "calls"}, {"functionId", self}})),
            (std::vector<std::string>{"Self"}));
  EXPECT_TRUE(call("graph_callers", {{"namespace", "calls"}, {"functionId", lone}}).empty());

  // Following StepA gives StepB, StepC and then StepA again: a function already visited, even the
  // start, still appears at the level where it is reached.
  json expansion = call("graph_expand", {{"namespace", "calls"}, {"functionId", a}, {"depth", 3}});
  EXPECT_EQ(expansion["start"]["name"], "StepA");
  EXPECT_EQ(expansion["depth"], 3);
  ASSERT_EQ(expansion["hops"].size(), 3u);
  const char* expected[] = {"StepB", "StepC", "StepA"};
  for (int d = 0; d < 3; ++d) {
    EXPECT_EQ(expansion["hops"][d]["depth"], d + 1);
    EXPECT_EQ(names(expansion["hops"][d]["functions"]), (std::vector<std::string>{expected[d]}));
  }
  // At most five levels are walked, yet depth repeats the 9 that was asked for, so the two figures
  // can differ.
  json deep = call("graph_expand", {{"namespace", "calls"}, {"functionId", a}, {"depth", 9}});
  EXPECT_EQ(deep["hops"].size(), 5u);
  EXPECT_EQ(deep["depth"], 9);
  // Depth 0 walks nothing but still looks up the start.
  json none = call("graph_expand", {{"namespace", "calls"}, {"functionId", lone}, {"depth", 0}});
  EXPECT_EQ(none["hops"], json::array());
  EXPECT_EQ(none["start"]["name"], "Lone");
  // With no depth given two levels are walked, and a level without functions is listed with an
  // empty array, not left out.
  json empty_levels = call("graph_expand", {{"namespace", "calls"}, {"functionId", lone}});
  EXPECT_EQ(empty_levels["hops"], json::parse(R"([{"depth":1,"functions":[]},{"depth":2,"functions":[]}])"));
  json self_levels = call("graph_expand", {{"namespace", "calls"}, {"functionId", self}, {"depth", 2}});
  EXPECT_EQ(names(self_levels["hops"][1]["functions"]), (std::vector<std::string>{"Self"}));

  json context = call("graph_context", {{"namespace", "calls"}, {"functionId", b}});
  EXPECT_EQ(context["function"]["name"], "StepB");
  EXPECT_EQ(context["depth"], 2);
  // From StepB two levels reach StepC and then StepA. The callers are the three direct ones:
  // StepA, Caller1 and Caller2.
  EXPECT_EQ(context["calls"].size(), 2u);
  EXPECT_EQ(context["callers"].size(), 3u);

  // A well-formed id without a record is no error: function is null and the lists stay empty.
  // Malformed ids, tested next, are treated differently.
  json missing = call("graph_context", {{"namespace", "calls"}, {"functionId", "code_function:nothere"}});
  EXPECT_TRUE(missing["function"].is_null());
  EXPECT_TRUE(missing["callers"].empty());

  // Ids that are no function ids never reach a statement.
  for (const std::string bad : {"code_file:x", "code_function:", "x; DELETE code_function", ""}) {
    EXPECT_TRUE(call("graph_callers", {{"namespace", "calls"}, {"functionId", bad}}).empty()) << bad;
    EXPECT_EQ(error("graph_expand", {{"namespace", "calls"}, {"functionId", bad}}), "Invalid function id: " + bad);
    EXPECT_EQ(error("graph_context", {{"namespace", "calls"}, {"functionId", bad}}), "Invalid function id: " + bad);
  }
  // All 17 functions remain after the id that carried a DELETE.
  EXPECT_EQ(query("calls", "SELECT count() AS c FROM code_function GROUP ALL;")[0]["c"], 17);
}

TEST_F(GraphQueries, FileViewInLineOrder) {
  // Names and sizes are chosen so that sorting by either would give another order than the file's:
  // by name Early would lead, and by size Early would stand first or last.
  ingest("files", {{"z.go", go_source({{"Late", {}, 30}, {"Early", {}, 0}, {"Middle", {}, 5}})},
                   {"other.go", go_source(filler("o", 4))}});
  json view = call("graph_file", {{"namespace", "files"}, {"filePath", "z.go"}});
  EXPECT_EQ(view["file"]["path"], "z.go");
  EXPECT_EQ(names(view["functions"]), (std::vector<std::string>{"Late", "Early", "Middle"}));
  // Line numbers start above 0 and must rise strictly from row to row.
  std::uint64_t previous = 0;
  for (const auto& f : view["functions"]) {
    EXPECT_GT(f["line_start"].get<std::uint64_t>(), previous);
    previous = f["line_start"];
  }
  json missing = call("graph_file", {{"namespace", "files"}, {"filePath", "nope.go"}});
  EXPECT_TRUE(missing["file"].is_null());
  EXPECT_EQ(missing["functions"], json::array());
}

TEST_F(GraphQueries, StatisticsAndDashboardsOverThreeProjects) {
  // p1: 12 functions in 2 files, sizes small/medium/large/huge; p2: 5; p3: empty folder.
  auto big = filler("b", 8);
  // A generated function spans its padding, one line for each call and two for the braces: Medium
  // has 24 lines, Large 103 and Huge 252.
  big.push_back({"Medium", {"Huge", "Large"}, 20});
  big.push_back({"Large", {"Huge"}, 100});
  big.push_back({"Huge", {}, 250});
  // helper calls Huge in the other file, in another language. That makes the fourth call edge,
  // after Medium to Huge, Medium to Large and Large to Huge, and the twelfth function.
  ingest("p1", {{"one.go", go_source(big)}, {"two.py", "def helper():\n    Huge()\n"}});
  ingest("p2", {{"x.go", go_source(filler("x", 5))}});
  // A project without files is still registered: it appears in the lists below and adds zero to
  // the totals.
  ingest("p3", {});

  json stats = call("graph_stats", {{"namespace", "p1"}});
  EXPECT_EQ(stats, (json{{"functions", 12}, {"files", 2}, {"call_edges", 4}, {"containment_edges", 12}}));
  EXPECT_EQ(call("graph_stats", {{"namespace", "never"}}),
            (json{{"functions", 0}, {"files", 0}, {"call_edges", 0}, {"containment_edges", 0}}));

  json all = call("graph_stats_all");
  // 12 + 5 + 0.
  EXPECT_EQ(all["totals"]["functions"], 17);
  ASSERT_EQ(all["projects"].size(), 3u);
  EXPECT_EQ(all["projects"][0]["name"], "p3");  // newest first
  EXPECT_EQ(all["projects"][2]["stats"]["functions"], 12);

  json one = call("graph_dashboard", {{"namespace", "p1"}});
  // The nine small ones are the eight fillers and helper.
  EXPECT_EQ(one["size_distribution"], (json{{"small", 9}, {"medium", 1}, {"large", 1}, {"huge", 1}}));
  EXPECT_EQ(one["most_called"][0]["name"], "Huge");
  // Medium, Large and helper, so callers from another file and language count too.
  EXPECT_EQ(one["most_called"][0]["caller_count"], 3);
  EXPECT_EQ(one["highest_fanout"][0]["name"], "Medium");
  EXPECT_EQ(one["highest_fanout"][0]["callee_count"], 2);
  EXPECT_EQ(one["top_files"][0], (json{{"file", "one.go"}, {"fn_count", 11}}));
  EXPECT_EQ(one["embedding_coverage"], (json{{"embedded", 0}, {"total", 12}}));
  EXPECT_FALSE(one.contains("projects"));

  json dash = call("graph_dashboard_all");
  EXPECT_EQ(dash["stats"]["functions"], 17);
  // Nine from p1 and the five fillers of p2.
  EXPECT_EQ(dash["size_distribution"]["small"], 14);
  EXPECT_EQ(dash["embedding_coverage"]["total"], 17);
  // 11 + 5 functions in Go and one in Python, the largest count first.
  EXPECT_EQ(dash["languages"], json::parse(R"([{"count":16,"language":"go"},{"count":1,"language":"python"}])"));
  EXPECT_EQ(dash["projects"].size(), 3u);
  EXPECT_EQ(dash["top_files"][0]["_project"], "p1");
  EXPECT_EQ(dash["top_files"][0]["fn_count"], 11);
  EXPECT_EQ(dash["most_called"][0]["name"], "Huge");
  EXPECT_LE(dash["most_called"].size(), 10u);
  for (const auto& row : dash["highest_fanout"]) EXPECT_TRUE(row.contains("_project"));
}

// Turns the vector right round; no other vector lies at a wider angle from the original.
std::vector<float> opposite(std::vector<float> v) {
  for (float& x : v) x = -x;
  return v;
}

// Every test starts with one project of 23 functions, each with a planted vector, so nearness is
// known in advance. The embedding settings are not part of the fixture's own state, so they are
// saved at the end of SetUp and put back in TearDown.
class GraphVectors : public GraphQueries {
 protected:
  void SetUp() override {
    // Must come first: it opens the database and builds the shell that ingest and query use.
    GraphQueries::SetUp();
    auto functions = filler("v", 20);
    functions.push_back({"parseFile", {}, 0});
    functions.push_back({"parseLine", {}, 0});
    functions.push_back({"renderPage", {}, 0});
    ingest("vec", {{"v.go", go_source(functions)}});
    std::vector<db::code_graph::EmbeddingItem> items;
    // Ordering by name gives each filler the same axis on every run, although the ids differ.
    auto rows = query("vec", "SELECT id, name FROM code_function ORDER BY name;");
    // The twenty fillers take axes 10 to 29, clear of axes 0 and 1, which the three named
    // functions use.
    std::size_t axis = 10;
    for (const auto& row : rows) {
      const std::string name = row["name"];
      // renderPage and parseLine lie nearest axis 0, parseFile opposite it, everything else at right
      // angles. parseFile ties parseLine on text, so it must rank last among the vectors: ties among
      // the right angles break by random record ids.
      std::vector<float> v = name == "renderPage" ? unit_vector(0, 0.1f)
                             : name == "parseLine" ? unit_vector(0, 0.3f)
                             : name == "parseFile" ? opposite(unit_vector(0))
                                                   : unit_vector(axis++);
      items.push_back({row["id"], v});
    }
    plant("vec", std::move(items));
    saved_ = db::embedding_server_settings();
  }
  // Runs before the members are destroyed, so the settings no longer point at server_ when it goes
  // away.
  void TearDown() override { db::set_embedding_server_settings(saved_); }

  // Lets a test decide where its query lies among the planted vectors: the fake server's answer
  // holds this one vector. The other settings stay as saved.
  void answer_queries_with(const std::vector<float>& vector) {
    fakes::serve_embeddings(server_, fakes::embedding_answer({vector}));
    auto settings = saved_;
    settings.server_url = server_.base_url();
    db::set_embedding_server_settings(settings);
  }

  fakes::FakeServer server_;
  db::EmbeddingServerSettings saved_;
};

TEST_F(GraphVectors, VectorFusedAndSimilarSearch) {
  answer_queries_with(unit_vector(0));
  json vector_rows = call("graph_semantic_search", {{"namespace", "vec"}, {"query", "x"}, {"mode", "vector"}, {"limit", 2}});
  // The smaller tilt wins: the cosine to axis 0 is about 0.995 for renderPage (tilt 0.1) and 0.958
  // for parseLine (tilt 0.3).
  EXPECT_EQ(names(vector_rows), (std::vector<std::string>{"renderPage", "parseLine"}));
  for (const auto& row : vector_rows) {
    EXPECT_TRUE(row["distance"].is_number());
    EXPECT_FALSE(row.contains("score"));
  }
  // Fused: parseLine is in both lists and comes first.
  for (const json& mode : {json("hybrid"), json("Vector"), json()}) {
    // The null entry stands for leaving mode out. "Vector" with a capital gives fused rows like
    // the default, so only the exact lower-case word selects the pure vector search.
    json args{{"namespace", "vec"}, {"query", "Parse"}, {"limit", 3}};
    if (!mode.is_null()) args["mode"] = mode;
    json fused = call("graph_semantic_search", args);
    ASSERT_FALSE(fused.empty()) << mode;
    EXPECT_LE(fused.size(), 3u);
    // parseLine is second among the vectors and also matches the text. renderPage is nearer but
    // matches no text, and parseFile matches the text but is last among the vectors.
    EXPECT_EQ(fused[0]["name"], "parseLine") << fused.dump();
    for (const auto& row : fused) EXPECT_TRUE(row["score"].is_number()) << row.dump();
    const auto fused_names = names(fused);
    std::set<std::string> seen(fused_names.begin(), fused_names.end());
    // parseFile points away from the query, so its place among the first three comes from the text
    // match.
    EXPECT_TRUE(seen.contains("parseFile"));
  }
  EXPECT_EQ(call("graph_semantic_search", {{"namespace", "vec"}, {"query", "x"}, {"limit", 0}}), json::array());

  const std::string render = id_of("vec", "renderPage");
  json similar = call("graph_find_similar", {{"namespace", "vec"}, {"functionId", render}, {"limit", 1}});
  // Nothing is nearer to renderPage than its own vector, yet parseLine is the answer: the function
  // asked about is left out.
  EXPECT_EQ(names(similar), (std::vector<std::string>{"parseLine"}));
  // The default limit of 10 applies, with 22 other functions to choose from.
  EXPECT_EQ(call("graph_find_similar", {{"namespace", "vec"}, {"functionId", render}}).size(), 10u);

  {
    // The block releases the lock before the next command, which works on the same database
    // handle.
    auto guard = handle_->lock();
    ASSERT_TRUE(db::db_use_project_namespace(*guard, "vec"));
    // Only the vector goes and the function row stays, so the error below concerns the missing
    // embedding and not an unknown function.
    ASSERT_TRUE(db::db_query(*guard->registry, "DELETE code_embedding WHERE function_ref = " + render + ";"));
  }
  EXPECT_EQ(error("graph_find_similar", {{"namespace", "vec"}, {"functionId", render}}),
            "Function " + render + " has no embedding");
  // A file's rows carry their stored vectors, and none where there is none.
  json file = call("graph_file", {{"namespace", "vec"}, {"filePath", "v.go"}});
  ASSERT_EQ(file["functions"].size(), 23u);
  for (const auto& row : file["functions"]) {
    if (row["id"] == render) {
      EXPECT_FALSE(row.contains("embedding"));
    } else {
      ASSERT_EQ(row["embedding"].size(), 768u) << row["name"];
      // Vectors come back as planted, not scaled to length 1: that would turn this component into
      // about 0.958.
      if (row["name"] == "parseLine") { EXPECT_EQ(row["embedding"][0], 1.0); }
    }
  }
  // An id without a function gets the same message as a function without a vector; only a
  // malformed id gets its own.
  EXPECT_EQ(error("graph_find_similar", {{"namespace", "vec"}, {"functionId", "code_function:absent"}}),
            "Function code_function:absent has no embedding");
  EXPECT_EQ(error("graph_find_similar", {{"namespace", "vec"}, {"functionId", "bad"}}), "Invalid function id: bad");
}

// Three failures in turn: a server that answers with an error, one that answers without a vector,
// and none at all.
TEST_F(GraphVectors, EmbeddingBackendFailures) {
  fakes::serve_embeddings(server_, fakes::Reply::json(500, R"({"error":"boom"})"));
  auto settings = saved_;
  settings.server_url = server_.base_url();
  // A path that does not exist makes sure that no local program can answer in the server's place.
  settings.program = "/nonexistent/vecturn";
  db::set_embedding_server_settings(settings);
  const std::string failed = error("graph_semantic_search", {{"namespace", "vec"}, {"query", "x"}});
  EXPECT_TRUE(failed.starts_with("Embedding failed: ")) << failed;

  fakes::FakeServer empty;
  // The request succeeds but brings no vector, which has its own message without the "Embedding
  // failed: " prefix.
  fakes::serve_embeddings(empty, fakes::embedding_answer({}));
  settings.server_url = empty.base_url();
  db::set_embedding_server_settings(settings);
  EXPECT_EQ(error("graph_semantic_search", {{"namespace", "vec"}, {"query", "x"}}), "No embedding generated");

  // Nothing listening and no program: the program's failure is the answer.
  settings.server_url = "http://127.0.0.1:9";
  // settings is a local copy, so each change takes effect only once it is set again.
  db::set_embedding_server_settings(settings);
  EXPECT_TRUE(error("graph_semantic_search", {{"namespace", "vec"}, {"query", "x"}}).starts_with("Embedding failed: "));

  // The status is an answer even with no backend: coverage is counted from the stored rows, 23 of
  // 23.
  json status = call("graph_embedding_status", {{"namespace", "vec"}});
  EXPECT_EQ(status["backend"], "unavailable");
  EXPECT_EQ(status["coverage"], (json{{"embedded", 23}, {"total", 23}}));
  settings.server_url = server_.base_url();
  db::set_embedding_server_settings(settings);
  // server_ still answers embedding requests with a 500, so "http" here does not mean that an
  // embedding would succeed.
  EXPECT_EQ(call("graph_embedding_status", {{"namespace", "vec"}})["backend"], "http");
}

}  // namespace
}  // namespace kestrune::commands::code_graph
