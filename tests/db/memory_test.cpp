// The memory fact store against the real engine in memory.
#include "db/memory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "db/open.h"
#include "db/query.h"
#include "db/support/log_capture.h"

namespace kestrune::db {
namespace {

using nlohmann::json;

// A 768-component vector pointing mostly along `axis`.
std::vector<float> unit(std::size_t axis, float lean = 0.0F) {
  // `axis` must be below 768, since operator[] does not check it. Two different axes give vectors
  // at right angles, so a test decides by the axis alone which facts lie near a query vector.
  std::vector<float> vector(768, 0.0F);
  vector[axis] = 1.0F;
  // The neighbour index wraps, so axis 767 leans into component 0. unit(0, 0.1F) gives 1 and 0.1
  // in the first two components and zeros after: close to unit(0) but not equal to it.
  vector[(axis + 1) % 768] = lean;
  return vector;
}

// A line with exactly `text` was logged under the memory store's target.
bool logged(const testing::LogCapture& capture, const std::string& text) {
  // Only texts under this one target are compared, and the whole line must match; a line with a
  // variable tail needs a prefix check over capture.lines() instead.
  const auto texts = capture.texts("kestrune_lib::db::memory");
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// One in-memory database serves the whole suite, and SetUp empties its tables before each test, so
// counts and result lists depend only on what the test itself saved. The helpers turn engine
// failures into test failures and still return a usable value, which lets a test carry on to its
// own checks.
class MemoryStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto opened = db_connect_memory();
    ASSERT_TRUE(opened) << opened.error();
    // The suite owns this raw pointer: it is set once here and freed in TearDownTestSuite. It
    // stays null if opening failed, and deleting null does nothing.
    database_ = new Database(std::move(*opened));
  }
  static void TearDownTestSuite() { delete database_; }
  void SetUp() override {
    // The relation tables are cleared along with the records, so no edge from an earlier test can
    // be counted in a later one. A new table that the store writes to has to be added to this
    // list.
    ASSERT_TRUE(db_query(memory(), "DELETE memory_fact; DELETE memory_session; DELETE memory_project; DELETE about; "
                                   "DELETE discovered_in; DELETE supersedes; DELETE relates_to;"));
  }

  static surreal::Client& memory() { return *database_->memory; }
  // Returns the new fact's id, or an empty string after a recorded failure. The failure is an
  // EXPECT because ASSERT macros can only return from void functions.
  static std::string save(const std::string& content, const std::string& scope = "global",
                          std::vector<std::string> tags = {}, std::optional<std::vector<float>> embedding = {},
                          std::optional<std::string> project = {}, const std::string& category = "fact") {
    // The nullopt before the project is the session id: facts saved through this helper belong to
    // no session, so a test about sessions calls save_fact itself.
    auto id = memory::save_fact(memory(), content, category, scope, tags, embedding, std::nullopt, project);
    EXPECT_TRUE(id) << id.error();
    return id.value_or("");
  }
  // Gives the result rows as one JSON array, empty when the statement failed. Values such as ids
  // go in through `bindings` and are never pasted into the statement text.
  static json rows(std::string_view statement, Bindings bindings = {}) {
    auto found = db_query_bound(memory(), statement, std::move(bindings));
    EXPECT_TRUE(found) << found.error();
    return found ? json(*found) : json::array();
  }
  // Keeps the order of the result, so a comparison with a list also checks the ranking. A failed
  // search gives an empty list as well; tests that must tell the two apart assert on `found`
  // first.
  static std::vector<std::string> contents(const std::expected<FactRows, std::string>& found) {
    std::vector<std::string> out;
    if (!found) return out;
    for (const auto& row : *found) out.push_back(row.value("content", ""));
    return out;
  }

  static inline Database* database_ = nullptr;
};

TEST_F(MemoryStore, SaveWritesTheFactWithItsRelations) {
  const std::string id = save("Ninja builds the tree", "global", {"build", "tools"}, unit(3), "kestrune");
  ASSERT_TRUE(id.starts_with("memory_fact:")) << id;
  const json fact = rows("SELECT * FROM type::record($id);", {{"id", id}});
  // This has to be an ASSERT: `fact` is const, and indexing a const JSON array past its end is
  // undefined, so the checks below may only run once the row is known to exist.
  ASSERT_EQ(fact.size(), 1u);
  EXPECT_EQ(fact[0]["content"], "Ninja builds the tree");
  EXPECT_EQ(fact[0]["tags"], json({"build", "tools"}));
  EXPECT_EQ(fact[0]["active"], true);
  EXPECT_EQ(fact[0]["embedding"].size(), 768u);
  // The project is not a field of the fact. It is reached over the `about` edge to a
  // memory_project record, which is why the name is read by walking the relation.
  const json projects = rows("SELECT ->about->memory_project.name AS names FROM type::record($id);", {{"id", id}});
  EXPECT_EQ(projects[0]["names"], json({"kestrune"}));

  // A second fact about the same project reuses its record; a session id is a bound key.
  auto second = memory::save_fact(memory(), "x", "fact", "global", {}, std::nullopt, "s'1; DELETE memory_fact",
                                  "kestrune");
  ASSERT_TRUE(second);
  // Both facts name the project "kestrune", so two saves must leave one project record, not two.
  EXPECT_EQ(rows("SELECT count() AS n FROM memory_project GROUP ALL;")[0]["n"], 1);
  const json sessions = rows("SELECT ->discovered_in->memory_session AS s FROM type::record($id);", {{"id", *second}});
  EXPECT_EQ(sessions[0]["s"].size(), 1u);
  // The session id holds a quote and a whole DELETE statement. Both facts still being there shows
  // that it was handled as a plain value and not run.
  EXPECT_EQ(rows("SELECT count() AS n FROM memory_fact GROUP ALL;")[0]["n"], 2);
}

TEST_F(MemoryStore, SaveReportsTheCreatingStatementsFailure) {
  // The index takes 768 components exactly: a shorter vector is refused, and nothing is saved.
  auto refused =
      memory::save_fact(memory(), "short", "fact", "global", {}, std::vector<float>{1, 2}, std::nullopt, "p");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Take error: ")) << refused.error();
  // A project name was passed too, yet no project record may remain: a refused fact leaves none of
  // its related records behind.
  EXPECT_EQ(rows("SELECT * FROM memory_project;").size(), 0u);
}

TEST_F(MemoryStore, SupersedeRetiresTheOlderFact) {
  const std::string old_id = save("The build uses make");
  const std::string new_id = save("The build uses ninja");
  // The newer id comes first and the older second. Swapping them would retire the wrong fact, and
  // both are strings, so the compiler would not notice.
  memory::supersede_fact(memory(), new_id, old_id, "Updated by agent");
  EXPECT_EQ(rows("SELECT active FROM type::record($id);", {{"id", old_id}})[0]["active"], false);
  const json edges = rows("SELECT in, out, reason FROM supersedes;");
  ASSERT_EQ(edges.size(), 1u);
  // The edge runs from the newer fact (`in`) to the one it replaces (`out`).
  EXPECT_EQ(edges[0]["in"], new_id);
  EXPECT_EQ(edges[0]["out"], old_id);
  EXPECT_EQ(edges[0]["reason"], "Updated by agent");
  // Two facts are stored but one is retired, so the total is 1: statistics count active facts
  // only. The search below leaves the retired one out in the same way, although both texts contain
  // "build".
  EXPECT_EQ(memory::stats(memory())["total_facts"], 1);
  EXPECT_EQ(contents(memory_search(memory(), "build", {}, {}, {}, 10)), std::vector<std::string>{"The build uses ninja"});

  // Ids of other tables, or no key, are not used.
  memory::supersede_fact(memory(), new_id, "memory_session:x", std::nullopt);
  memory::supersede_fact(memory(), "memory_fact:", new_id, std::nullopt);
  // Still the one edge from the first call: neither of the two calls above added another.
  EXPECT_EQ(rows("SELECT count() AS n FROM supersedes GROUP ALL;")[0]["n"], 1);
  // The second call had a valid older id, so that fact is retired even though the newer id had no
  // key and no edge was written.
  EXPECT_EQ(rows("SELECT active FROM type::record($id);", {{"id", new_id}})[0]["active"], false);
}

TEST_F(MemoryStore, StatsCountActiveFactsByCategory) {
  // An empty store still answers with all four keys, zeros and an empty array, so readers need not
  // test for missing ones. Nested pairs that start with a string become a JSON object.
  EXPECT_EQ(memory::stats(memory()), json({{"total_facts", 0}, {"by_category", json::array()}, {"sessions", 0},
                                            {"projects", 0}}));
  save("a", "global", {}, {}, "p1", "pattern");
  save("b", "global", {}, {}, "p2", "pattern");
  save("c", "global", {}, {}, {}, "decision");
  const json stats = memory::stats(memory());
  EXPECT_EQ(stats["total_facts"], 3);
  EXPECT_EQ(stats["projects"], 2);
  EXPECT_EQ(stats["sessions"], 0);
  // The size is checked before the rows are folded into an object, where a category listed twice
  // would overwrite itself and go unseen.
  ASSERT_EQ(stats["by_category"].size(), 2u);
  json counts = json::object();
  // Keying the counts by category makes the comparison independent of the order in which the rows
  // arrive.
  for (const auto& row : stats["by_category"]) counts[row["category"].get<std::string>()] = row["count"];
  EXPECT_EQ(counts, json({{"decision", 1}, {"pattern", 2}}));
}

TEST_F(MemoryStore, TextSearchUsesTheIndexThenSubstrings) {
  save("Rockets need fuel to fly", "global", {"space"});
  save("Boats need sails", "companion:ab", {"sea"});
  save("Trains run on rails", "global", {"land"});
  // Enough other facts that BM25 gives the words weight.
  for (int i = 0; i < 6; ++i) save("filler text number " + std::to_string(i));
  testing::LogCapture capture;

  // The query is in capitals and the stored word is not: the index search ignores case.
  auto found = memory_search(memory(), "ROCKETS", std::nullopt, std::nullopt, std::nullopt, 10);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(contents(found), std::vector<std::string>{"Rockets need fuel to fly"});
  EXPECT_TRUE((*found)[0].contains("relevance"));

  // Pieces of words are no words of the index: the substring step finds them, every one required.
  EXPECT_EQ(contents(memory_search(memory(), "ket UEL", std::nullopt, std::nullopt, std::nullopt, 10)),
            std::vector<std::string>{"Rockets need fuel to fly"});
  // "ket" occurs only in "Rockets" and "ails" only in "sails" and "rails". No single fact holds
  // both pieces, so nothing is found.
  EXPECT_TRUE(contents(memory_search(memory(), "ket ails", std::nullopt, std::nullopt, std::nullopt, 10)).empty());
  // The log shows the query in lower case, although "ket UEL" was passed.
  EXPECT_TRUE(logged(capture, "memory_search 'ket uel': 0 FTS results, trying substring fallback"));

  // Scope: "all" and none search everything, any other text filters exactly.
  EXPECT_EQ(contents(memory_search(memory(), "need", "all", std::nullopt, std::nullopt, 10)).size(), 2u);
  EXPECT_EQ(contents(memory_search(memory(), "need", "companion:ab", std::nullopt, std::nullopt, 10)),
            std::vector<std::string>{"Boats need sails"});
  // Only lower-case "all" is special. "All" is taken as the name of a scope, and no fact has it.
  EXPECT_TRUE(contents(memory_search(memory(), "need", "All", std::nullopt, std::nullopt, 10)).empty());
  // A tag equal to the whole query matches.
  EXPECT_EQ(contents(memory_search(memory(), "sea", std::nullopt, std::nullopt, std::nullopt, 10)),
            std::vector<std::string>{"Boats need sails"});
  // Limit 0 finds nothing.
  EXPECT_TRUE(contents(memory_search(memory(), "need", std::nullopt, std::nullopt, std::nullopt, 0)).empty());
}

TEST_F(MemoryStore, BlankQueriesAnswerTheNewestFacts) {
  save("first");
  save("second", "global", {}, {}, {}, "other");
  save("third");
  for (std::string_view query : {"", "   "}) {
    // The optional arguments are scope, category and project, in that order. The category filter
    // applies to blank queries too, which is why "second", saved as "other", is missing below.
    auto found = memory_search(memory(), query, std::nullopt, std::string("fact"), std::nullopt, 10);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(contents(found), (std::vector<std::string>{"third", "first"})) << "query '" << query << "'";
  }
}

TEST_F(MemoryStore, ProjectFilterFollowsTheAboutRelation) {
  save("Parser uses recursion", "global", {}, {}, "alpha");
  save("Parser uses tables", "global", {}, {}, "beta");
  save("Parser without project");
  // All three facts contain the word. The filter drops the one about another project and also the
  // one with no project at all.
  EXPECT_EQ(contents(memory_search(memory(), "parser", std::nullopt, std::nullopt, std::string("alpha"), 10)),
            std::vector<std::string>{"Parser uses recursion"});
  // The substring step filters by project too.
  EXPECT_EQ(contents(memory_search(memory(), "cursi", std::nullopt, std::nullopt, std::string("beta"), 10)).size(), 0u);
  EXPECT_EQ(contents(memory_search(memory(), "cursi", std::nullopt, std::nullopt, std::string("alpha"), 10)),
            std::vector<std::string>{"Parser uses recursion"});
}

TEST_F(MemoryStore, HybridSearchFusesVectorAndTextRanks) {
  // Shares no word with the query below, so only its vector, on the same axis as the query's, can
  // bring it in.
  save("Kestrune stores vectors", "companion:x", {}, unit(0));
  save("Zebras are striped animals", "global", {}, unit(100));
  // Has no embedding, so only the text side can find it. Together with the first fact it proves
  // that both sides feed the result.
  save("Unembedded note about zebras");
  for (int i = 0; i < 5; ++i) save("other fact " + std::to_string(i), "global", {}, unit(200 + i));
  testing::LogCapture capture;

  auto found = memory_hybrid_search(memory(), "Zebras", unit(0, 0.1F), 5, 40);
  ASSERT_TRUE(found) << found.error();
  ASSERT_FALSE(found->empty());
  bool saw_vector = false;
  bool saw_text = false;
  // Scores must never rise from row to row. Starting at 1.0 also bounds the first one.
  double previous = 1.0;
  for (const auto& row : *found) {
    EXPECT_TRUE(row.contains("score")) << row.dump();
    EXPECT_FALSE(row.contains("rrf_score")) << row.dump();
    EXPECT_LE(row["score"].get<double>(), previous);
    previous = row["score"].get<double>();
    // `distance` comes from the vector side and `text_score` from the text side. A flag stays
    // false if its row is missing or lacks the field, so one check covers both cases.
    if (row["content"] == "Kestrune stores vectors") saw_vector = row.contains("distance");
    if (row["content"] == "Unembedded note about zebras") saw_text = row.contains("text_score");
  }
  EXPECT_TRUE(saw_vector) << json(*found).dump();
  EXPECT_TRUE(saw_text) << json(*found).dump();
  EXPECT_LE(found->size(), 5u);
  EXPECT_TRUE(logged(capture,
                               "memory_hybrid_search 'zebras': " + std::to_string(found->size()) + " results (native RRF)"));
}

TEST_F(MemoryStore, HybridSearchFallsBackToTextSearch) {
  save("Lighthouses guide ships", "global", {}, std::nullopt);
  testing::LogCapture capture;
  // A vector of the wrong length fails the fused statement: the text search answers.
  auto found = memory_hybrid_search(memory(), "lighthouses", {1.0F, 2.0F}, 5, 40);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(contents(found), std::vector<std::string>{"Lighthouses guide ships"});
  bool warned = false;
  // The engine's own error text follows the bracket, so only the fixed start of the line is
  // compared, and one matching line is enough.
  for (const auto& line : capture.lines()) {
    warned |= line.text.starts_with("memory_hybrid_search 'lighthouses': native RRF failed (");
  }
  EXPECT_TRUE(warned);
}

TEST_F(MemoryStore, RelatedFactsWalkBothWaysWithoutTheStartFact) {
  const std::string a = save("a");
  const std::string b = save("b");
  const std::string c = save("c");
  const std::string d = save("d");
  rows("RELATE (type::record($a))->relates_to->(type::record($b));", {{"a", a}, {"b", b}});
  // This edge points at `a` while the other two leave it, so finding "c" proves that incoming
  // edges are followed as well.
  rows("RELATE (type::record($c))->relates_to->(type::record($a));", {{"c", c}, {"a", a}});
  rows("RELATE (type::record($a))->relates_to->(type::record($d));", {{"a", a}, {"d", d}});
  memory::supersede_fact(memory(), c, d, std::nullopt);  // d is inactive now
  auto related = contents(memory::related_facts(memory(), a, 1));
  // Only membership matters here, so the names are sorted before comparing. "d" is linked to `a`
  // but inactive, and `a` itself must not appear.
  std::sort(related.begin(), related.end());
  EXPECT_EQ(related, (std::vector<std::string>{"b", "c"}));
}

}  // namespace
}  // namespace kestrune::db
