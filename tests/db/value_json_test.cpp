// The JSON shape of the store's values, from the tagged form and straight from the engine.
#include "db/value_json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "db/query.h"
#include "db/readers.h"

namespace kestrune::db {
namespace {

using nlohmann::json;
namespace s = surreal;

// Checks how store values turn into JSON and back, and the helpers that build on this. The first
// tests call the converters directly, once for typed values and once for the tagged JSON form,
// whose rules differ. Two reader tests then take ids and embeddings out of plain JSON. The
// QueryHelpers tests run statements on an engine in memory and see the same conversions in the
// rows that come back.
TEST(ValueConversion, EachKindHasItsJsonShape) {
  struct Case {
    const char* name;
    s::Value value;
    json expected;
  };
  // NONE becomes JSON null while NULL becomes the text "Null", so the two stay apart. Numbers that
  // JSON or a double cannot hold, such as NaN or 1e400, become null. A date-time gets 0, 3, 6 or 9
  // fraction digits, the fewest that lose nothing: 120000000 ns gives ".120" and 123456000 ns
  // ".123456".
  const Case cases[] = {
      {"none", s::None{}, nullptr},
      {"null", s::Null{}, "Null"},
      {"boolean", true, true},
      {"integer", std::int64_t{-7}, -7},
      {"float", 1.5, 1.5},
      {"float not finite", std::nan(""), nullptr},
      {"decimal", s::Decimal{"12.50"}, 12.5},
      {"decimal too large", s::Decimal{"1e400"}, nullptr},
      {"text", "hello", "hello"},
      {"text None", "None", "None"},
      {"bytes", s::Bytes{{0, 255}}, json::array({0, 255})},
      {"duration", s::Duration{90, 5}, json{{"nanos", 5}, {"secs", 90}}},
      {"datetime whole seconds", s::Datetime{1748772000, 0}, "2025-06-01T10:00:00Z"},
      {"datetime milliseconds", s::Datetime{1748772000, 120000000}, "2025-06-01T10:00:00.120Z"},
      {"datetime microseconds", s::Datetime{1748772000, 123456000}, "2025-06-01T10:00:00.123456Z"},
      {"datetime nanoseconds", s::Datetime{0, 1}, "1970-01-01T00:00:00.000000001Z"},
      {"datetime before 1970", s::Datetime{-1, 0}, "1969-12-31T23:59:59Z"},
      {"uuid", *s::Uuid::parse("0191A4C6-0B5E-7C3E-9A1D-2F3E4D5C6B7A"), "0191a4c6-0b5e-7c3e-9a1d-2f3e4d5c6b7a"},
      {"table", s::Table{"person"}, "person"},
      {"record id integer key", s::RecordId{"person", std::int64_t{42}}, "person:42"},
      {"record id text key", s::RecordId{"person", "abc"}, "person:abc"},
      {"record id uuid key", s::RecordId{"t", *s::Uuid::parse("0191a4c6-0b5e-7c3e-9a1d-2f3e4d5c6b7a")},
       "t:0191a4c6-0b5e-7c3e-9a1d-2f3e4d5c6b7a"},
      {"record id list key", s::RecordId{"activity", s::Array{"chat", "s1", s::Datetime{1748772000, 0}}},
       R"(activity:["chat","s1","2025-06-01T10:00:00Z"])"},
      {"record id object key", s::RecordId{"t", s::Object{{"b", 1}, {"a", "x"}}}, R"(t:{"a":"x","b":1})"},
      {"array", s::Array{1, "x", s::None{}}, json::array({1, "x", nullptr})},
      {"set", s::Set{{1, 2}}, json::array({1, 2})},
      {"object ordered by name", s::Object{{"total", 3}, {"category", "a"}}, json{{"category", "a"}, {"total", 3}}},
      {"object with one member", s::Object{{"only", s::Object{{"Int", 5}}}}, json{{"only", json{{"Int", 5}}}}},
      {"geometry point", s::Geometry{88, s::Array{1.5, 2.0}}, json::array({1.5, 2.0})},
      {"file", s::FileRef{"bucket", "/a.txt"}, json{{"bucket", "bucket"}, {"key", "/a.txt"}}},
      {"range", s::Range{{s::Bound::Kind::Included, 1}, {s::Bound::Kind::Excluded, 5}}, json{{"end", 5}, {"start", 1}}},
      {"unknown tag", s::Tagged{15, "x"}, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(surreal_value_to_json(c.value), c.expected) << c.name;
  }
}

TEST(ValueConversion, RulesForTaggedJson) {
  struct Case {
    json tagged;
    json expected;
  };
  // An object with a single member is read as a tag around a value: {"Whatever": ["None", 1]}
  // loses its wrapper and gives [null, 1]. With two members, as in {"a": 1, "b": "None"}, it is a
  // plain object and its names stay. The text "None" means no value here, whereas a typed text
  // "None" stays text.
  const Case cases[] = {
      {json{{"Number", json{{"Decimal", "abc"}}}}, "abc"},     // text that is no number stays
      {json{{"Number", json{{"Decimal", 7}}}}, 7},             // not text: unchanged
      {json{{"Number", json{{"Int", 1}, {"Float", 2.0}}}}, 1}, // Int is looked for first
      {json{{"Number", json{{"Other", "None"}}}}, nullptr},    // no kind of number: converted on
      {json{{"Number", 5}}, 5},                                // no object: wrapper dropped
      {json{{"RecordId", json{{"key", json{{"String", "k"}}}}}}, "?:k"},
      {json{{"RecordId", json{{"table", "t"}}}}, "t:"},
      {json{{"String", json{{"Int", 1}}}}, json{{"Int", 1}}},  // kept unchanged
      {json{{"Whatever", json::array({"None", 1})}}, json::array({nullptr, 1})},
      {json{{"a", 1}, {"b", "None"}}, json{{"a", 1}, {"b", nullptr}}},
      {json::object(), json::object()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sql_value_to_json(c.tagged), c.expected) << c.tagged.dump();
  }
}

TEST(ValueConversion, JsonBindingsBecomeValuesOfTheSameShape) {
  // JSON null becomes NULL and not NONE, so a bound null is a value that is present.
  EXPECT_EQ(json_to_surreal_value(json::parse(R"({"a":[1,-2,2.5,"t",true,null]})")),
            s::Value(s::Object{{"a", s::Array{1, -2, 2.5, "t", true, s::Null{}}}}));
  // 18446744073709551615 is 2^64 - 1, above the signed 64-bit maximum of 9223372036854775807. As a
  // Decimal it keeps every digit.
  EXPECT_EQ(json_to_surreal_value(json(18446744073709551615ULL)), s::Value(s::Decimal{"18446744073709551615"}));
  // A date-time or a record id written as text stays text.
  EXPECT_EQ(json_to_surreal_value("person:1"), s::Value("person:1"));
}

TEST(Readers, CollectCodeFunctionIds) {
  // The rows mix the shapes that count with those that do not: nested lists, an object with an id,
  // bare texts and a number.
  const std::vector<json> rows = {
      json::array({json::array({"code_function:a", "code_function:b"}), "code_function:c"}),
      json{{"id", "code_file:x"}, {"nested", "code_function:hidden"}},
      "code_file:skip",
      "code_function:",
      42,
  };
  // Lists are searched at any depth shown here and order is kept. Of an object only its id is
  // taken, whatever its table, so code_file:x is in and the nested member is not. A bare text
  // needs the code_function: prefix, and the prefix alone is enough.
  EXPECT_EQ(collect_code_function_ids(rows),
            (std::vector<std::string>{"code_function:a", "code_function:b", "code_function:c", "code_file:x",
                                      "code_function:"}));
}

TEST(Readers, ParseEmbeddingsResponse) {
  auto parsed = parse_embeddings_response(json::parse(
      R"({"embeddings":[{"embedding":[0.5,"x",1]},{"embedding":"no"},[1,2],{}]})"));
  ASSERT_TRUE(parsed);
  // Each entry keeps its place, even an unusable one, so a vector can still be matched to its
  // input by position.
  ASSERT_EQ(parsed->size(), 4u);
  // The text "x" is left out of the list, so three elements give two numbers.
  EXPECT_EQ((*parsed)[0], (std::vector<float>{0.5f, 1.0f}));
  EXPECT_TRUE((*parsed)[1].empty());
  // A bare list is no entry: the numbers have to stand under "embedding".
  EXPECT_TRUE((*parsed)[2].empty());
  // A list at the top, an "embeddings" that is no list, and a missing one all give the same error.
  for (const char* bad : {R"([])", R"({"embeddings":{}})", R"({"other":[]})"}) {
    auto error = parse_embeddings_response(json::parse(bad));
    ASSERT_FALSE(error) << bad;
    EXPECT_EQ(error.error(), "Missing 'embeddings' in response");
  }
}

// Gives each test a client on a fresh store in memory, so records made by one test are not seen by
// another.
class QueryHelpers : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, which is why the tests use client
  // without checking it.
  void SetUp() override {
    auto opened = s::Client::connect("mem://", std::chrono::seconds(60));
    ASSERT_TRUE(opened) << opened.error().message;
    client = *opened;
    ASSERT_TRUE(client->use("kestrune", "memory"));
    // person takes only declared fields. note may be NONE, and extra is flexible, so it can hold
    // members that are not declared. The conversion test below needs both.
    ASSERT_TRUE(db_query(*client,
                         "DEFINE TABLE person SCHEMAFULL; DEFINE FIELD name ON person TYPE string;"
                         "DEFINE FIELD note ON person TYPE option<string>; DEFINE FIELD extra ON person "
                         "TYPE option<object> FLEXIBLE; DEFINE TABLE price SCHEMALESS;"));
  }
  std::shared_ptr<s::Client> client;
};

TEST_F(QueryHelpers, RowsOfTheFirstStatement) {
  EXPECT_EQ(db_query(*client, "SELECT * FROM person;").value(), std::vector<json>{});
  auto info = db_query(*client, "INFO FOR DB;");
  ASSERT_TRUE(info);
  // A result that is not a list becomes a single row, be it an object as here or the plain 5
  // below.
  ASSERT_EQ(info->size(), 1u);
  EXPECT_TRUE(info->front().is_object());
  // The number is not wrapped in an object; the row is the 5 itself.
  EXPECT_EQ(db_query(*client, "RETURN 5;").value(), std::vector<json>{5});

  ASSERT_TRUE(db_query(*client, "CREATE person:1 SET name = 'a';"));
  // The rows are those of the delete; the failing select after it is not reported.
  EXPECT_EQ(db_query(*client, "DELETE person:1; SELECT * FROM nowhere_at_all;").value(), std::vector<json>{});
}

TEST_F(QueryHelpers, ErrorsOfTheRequestAndOfTheFirstStatement) {
  auto syntax = db_query(*client, "SELEC * FROM person;");
  ASSERT_FALSE(syntax);
  // A text that does not parse fails the whole request, and the engine's message comes first,
  // without a prefix.
  EXPECT_TRUE(syntax.error().starts_with("Parse error")) << syntax.error();
  // This text parses, but name is a string field and 5 is bound to it. The statement itself fails,
  // which the prefix "Take error: " tells apart from a failed request.
  auto typed = db_query_bound(*client, "CREATE person SET name = $name;", {{"name", 5}});
  ASSERT_FALSE(typed);
  EXPECT_TRUE(typed.error().starts_with("Take error: ")) << typed.error();
}

TEST_F(QueryHelpers, BoundValuesComeBackConverted) {
  auto rows = db_query_bound(
      *client,
      "CREATE person:42 SET name = $name, note = NONE, extra = {a: NULL}; "
      "SELECT *, <decimal> '12.50' AS price, d'2025-06-01T10:00:00.120Z' AS at, [person:42, person:abc] AS ids FROM person;",
      {{"name", "it's \\ quoted"}});
  ASSERT_TRUE(rows) << rows.error();
  // The call above returned the rows of its CREATE, so the SELECT is run again on its own to get
  // its rows.
  rows = db_query(*client,
                  "SELECT *, <decimal> '12.50' AS price, d'2025-06-01T10:00:00.120Z' AS at, "
                  "[person:42, person:abc, person:[1, 'x']] AS ids FROM person;");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  const json& row = rows->front();
  EXPECT_EQ(row["id"], "person:42");
  EXPECT_EQ(row["name"], "it's \\ quoted");
  // A field set to NONE is not stored, so the row has no such member at all; the NULL inside extra
  // stays and reads as "Null".
  EXPECT_FALSE(row.contains("note"));
  EXPECT_EQ(row["extra"], json({{"a", "Null"}}));
  EXPECT_EQ(row["price"], 12.5);
  EXPECT_EQ(row["at"], "2025-06-01T10:00:00.120Z");
  // A simple key follows the colon as plain text, while a list key is written as compact JSON.
  EXPECT_EQ(row["ids"], json::array({"person:42", "person:abc", R"(person:[1,"x"])"}));
}

}  // namespace
}  // namespace kestrune::db
