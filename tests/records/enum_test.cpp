// Enums by name, internally tagged, adjacently tagged and untagged.

#include <gtest/gtest.h>

#include "records/fixtures.h"

namespace kestrune::records::testing {
namespace {

// One input with the outcome expected from each path, either "ok " and the value written back or
// the error text. An empty `value` leaves the parsed-value check out.
struct Case {
  std::string input;
  std::string text;
  std::string value;
};

// T cannot be deduced from a braced list, so callers name it. The checks do not stop at a failure,
// and the input is printed with it to tell the cases of one list apart.
template <class T>
void expect_outcomes(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(text_outcome<T>(c.input), c.text) << "text: " << c.input;
    if (!c.value.empty()) {
      EXPECT_EQ(value_outcome<T>(c.input), c.value) << "value: " << c.input;
    }
  }
}

const std::string kDifficulties = "expected one of `easy`, `medium`, `hard`";

// Columns count from 1 and usually mark the last character read. In `{"easy":1}` the number is
// read first, giving column 9; in `{"easy":[]}` the bracket is refused before it is read, giving
// column 8, the colon. The two paths word some errors differently: with two keys the text path
// stops at the comma, column 13, while the parsed value already knows how many keys it has.
TEST(RecordNamedEnum, NameOrSingleKeyObject) {
  expect_outcomes<Difficulty>({
      {R"("easy")", R"(ok "easy")", R"(ok "easy")"},
      {R"({"hard":null})", R"(ok "hard")", R"(ok "hard")"},
      {R"({ "medium" : null })", R"(ok "medium")", R"(ok "medium")"},
      {R"({"easy":1})", "invalid type: integer `1`, expected unit at line 1 column 9",
       "invalid type: integer `1`, expected unit"},
      {R"({"easy":[]})", "invalid type: sequence, expected unit at line 1 column 8",
       "invalid type: sequence, expected unit"},
      {R"("Easy")", "unknown variant `Easy`, " + kDifficulties + " at line 1 column 6",
       "unknown variant `Easy`, " + kDifficulties},
      {R"("")", "unknown variant ``, " + kDifficulties + " at line 1 column 2", "unknown variant ``, " + kDifficulties},
      // The name is matched before its content is looked at.
      {R"({"nope":1})", "unknown variant `nope`, " + kDifficulties + " at line 1 column 7",
       "unknown variant `nope`, " + kDifficulties},
      {"{}", "expected value at line 1 column 2", "invalid value: map, expected map with a single key"},
      {R"({"easy":null,"hard":null})", "expected value at line 1 column 13",
       "invalid value: map, expected map with a single key"},
      {"null", "expected value at line 1 column 1", "invalid type: null, expected string or map"},
      {"[\"easy\"]", "expected value at line 1 column 1", "invalid type: sequence, expected string or map"},
      {"3", "expected value at line 1 column 1", "invalid type: integer `3`, expected string or map"},
  });
  // The wording depends on how many variants there are: three or more are listed after "one of",
  // two are joined by "or", one stands alone, and an enum without variants says so.
  expect_outcomes<ArenaMode>({{R"("x")", "unknown variant `x`, expected `race` or `isolation` at line 1 column 3",
                               "unknown variant `x`, expected `race` or `isolation`"}});
  expect_outcomes<Lonely>({{R"("x")", "unknown variant `x`, expected `only` at line 1 column 3",
                            "unknown variant `x`, expected `only`"}});
  expect_outcomes<Nothing>({{R"("x")", "unknown variant `x`, there are no variants at line 1 column 3",
                             "unknown variant `x`, there are no variants"}});
}

// Successful outcomes show the value written again, not the input, so `[1,2]` for the point comes
// back with the keys `x` and `y`. A bare name is refused for variants with data, and the error
// tells a variant declared by its value ("newtype") from one declared by its fields ("struct").
TEST(RecordNamedEnum, VariantsWithData) {
  expect_outcomes<Shape>({
      {R"("none")", R"(ok "none")", R"(ok "none")"},
      {R"({"point":{"x":1,"y":-2}})", R"(ok {"point":{"x":1,"y":-2}})", R"(ok {"point":{"x":1,"y":-2}})"},
      {R"({"point":[1,2]})", R"(ok {"point":{"x":1,"y":2}})", R"(ok {"point":{"x":1,"y":2}})"},
      {R"({"label":"hi"})", R"(ok {"label":"hi"})", R"(ok {"label":"hi"})"},
      {R"("label")", "invalid type: unit variant, expected newtype variant at line 1 column 7",
       "invalid type: unit variant, expected newtype variant"},
      {R"("point")", "invalid type: unit variant, expected struct variant at line 1 column 7",
       "invalid type: unit variant, expected struct variant"},
      {R"({"point":5})", "invalid type: integer `5`, expected struct variant Shape::Point at line 1 column 10",
       "invalid type: integer `5`, expected struct variant Shape::Point"},
      {R"({"point":[1]})", "invalid length 1, expected struct variant Shape::Point with 2 elements at line 1 column 12",
       "invalid length 1, expected struct variant Shape::Point with 2 elements"},
  });
}

const std::string kStrategies = "expected one of `retry`, `skip`, `abort`, `fallback_model`";

// The tag may come after other keys, so these have to be held until the variant is known. Errors
// in the tag itself still have a column, as with `Retry` at 15. In the array form the tag is not
// counted in the length: `["skip",1,2]` has length 2. A repeated `type` is an error in the text
// path alone, since nlohmann's parser keeps a single entry per key before the value path sees it.
TEST(RecordInternallyTaggedEnum, ObjectAndArrayForms) {
  expect_outcomes<FailureStrategy>({
      {R"({"type":"retry"})", R"(ok {"type":"retry"})", R"(ok {"type":"retry"})"},
      {R"({"type":"retry","model":"x"})", R"(ok {"type":"retry"})", R"(ok {"type":"retry"})"},
      {R"({"model":"m","type":"fallback_model"})", R"(ok {"type":"fallback_model","model":"m"})",
       R"(ok {"type":"fallback_model","model":"m"})"},
      {R"(["skip"])", R"(ok {"type":"skip"})", R"(ok {"type":"skip"})"},
      {R"(["fallback_model","m"])", R"(ok {"type":"fallback_model","model":"m"})",
       R"(ok {"type":"fallback_model","model":"m"})"},
      // Errors from the buffered variant have no position when the enum is the whole text.
      {R"(["skip",1,2])", "invalid length 2, expected 0 elements in sequence",
       "invalid length 2, expected 0 elements in sequence"},
      {R"(["fallback_model"])", "invalid length 0, expected struct variant FailureStrategy::FallbackModel with 1 element",
       "invalid length 0, expected struct variant FailureStrategy::FallbackModel with 1 element"},
      {R"(["fallback_model","a","b"])", "invalid length 2, expected 1 element in sequence",
       "invalid length 2, expected 1 element in sequence"},
      {R"({"type":"fallback_model"})", "missing field `model`", "missing field `model`"},
      {R"({"type":"fallback_model","model":1})", "invalid type: integer `1`, expected a string",
       "invalid type: integer `1`, expected a string"},
      {"[]", "missing field `type` at line 1 column 2", "missing field `type`"},
      {R"({"model":"x"})", "missing field `type` at line 1 column 13", "missing field `type`"},
      {R"("retry")", "invalid type: string \"retry\", expected internally tagged enum FailureStrategy at line 1 column 7",
       "invalid type: string \"retry\", expected internally tagged enum FailureStrategy"},
      {"null", "invalid type: null, expected internally tagged enum FailureStrategy at line 1 column 4",
       "invalid type: null, expected internally tagged enum FailureStrategy"},
      {R"({"type":3})", "invalid type: integer `3`, expected variant identifier at line 1 column 9",
       "invalid type: integer `3`, expected variant identifier"},
      {R"([3])", "invalid type: integer `3`, expected variant identifier at line 1 column 2",
       "invalid type: integer `3`, expected variant identifier"},
      {R"({"type":"Retry"})", "unknown variant `Retry`, " + kStrategies + " at line 1 column 15",
       "unknown variant `Retry`, " + kStrategies},
      {R"({"type":"retry","type":"retry"})", "duplicate field `type` at line 1 column 22", R"(ok {"type":"retry"})"},
  });
}

// The column comes from where the reader stands in the enclosing value, not from the enum's own
// text. In the first case the enum closes at column 49 and the error is placed at 50, the outer
// brace. In the second it closes at 38 and the error is at 39, the space before the comma.
TEST(RecordInternallyTaggedEnum, BufferedErrorsArePlacedWhereTheyLeaveTheEnclosingValue) {
  expect_outcomes<Phase>({
      {R"({"name":"n","onFailure":{"type":"fallback_model"}})", "missing field `model` at line 1 column 50",
       "missing field `model`"},
      {R"({"onFailure":{"type":"fallback_model"} ,"name":"n"})", "missing field `model` at line 1 column 39",
       "missing field `model`"},
      {R"({"name":"n","onFailure":["fallback_model","a",{"a":[1]}]})",
       R"(invalid length 2, expected 1 element in sequence at line 1 column 57)",
       "invalid length 2, expected 1 element in sequence"},
  });
  // In a list the position moves past the comma as well: the element closes at column 26, the
  // comma is at 28 and the error is placed at 29, the space after it.
  EXPECT_EQ(text_outcome<std::vector<FailureStrategy>>(R"([{"type":"fallback_model"} , 1])"),
            "missing field `model` at line 1 column 29");
}

// The enum's own object counts as one level, so 126 arrays inside it make 127 levels and pass,
// while 127 arrays make 128 and fail. The text before the brackets is 20 characters long, so
// column 147 is the 127th opening bracket. The limit holds even though `x` is a key the variant
// does not use.
TEST(RecordInternallyTaggedEnum, BufferingKeepsTheNestingLimitOnBothPaths) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_EQ(text_outcome<FailureStrategy>(R"({"type":"retry","x":)" + nested(126) + "}"), R"(ok {"type":"retry"})");
  EXPECT_EQ(text_outcome<FailureStrategy>(R"({"type":"retry","x":)" + nested(127) + "}"),
            "recursion limit exceeded at line 1 column 147");
  EXPECT_EQ(value_outcome<FailureStrategy>(R"({"type":"retry","x":)" + nested(126) + "}"), R"(ok {"type":"retry"})");
  // The value path has no text to point into, so its error has no column.
  EXPECT_EQ(value_outcome<FailureStrategy>(R"({"type":"retry","x":)" + nested(100000) + "}"),
            "recursion limit exceeded");
}

// Here the data is a record with a declaration of its own, so a length error names that record,
// "struct FirecrackerBackendConfig", instead of a struct variant of the enum. Writing puts the tag
// first and then the fields in declared order, whatever order the input had.
TEST(RecordInternallyTaggedEnum, VariantsHoldingRecordsOfTheirOwn) {
  expect_outcomes<Backend>({
      {R"({"containerName":"c","type":"container","backend":"podman"})",
       R"(ok {"type":"container","backend":"podman","containerName":"c"})",
       R"(ok {"type":"container","backend":"podman","containerName":"c"})"},
      {R"(["firecracker",3])", R"(ok {"type":"firecracker","guestCid":3})", R"(ok {"type":"firecracker","guestCid":3})"},
      {R"({"type":"firecracker"})", "missing field `guestCid`", "missing field `guestCid`"},
      {R"({"type":"container","backend":"lxc","containerName":"c"})",
       "unknown variant `lxc`, expected `docker` or `podman`", "unknown variant `lxc`, expected `docker` or `podman`"},
      {R"(["firecracker"])", "invalid length 0, expected struct FirecrackerBackendConfig with 1 element",
       "invalid length 0, expected struct FirecrackerBackendConfig with 1 element"},
  });
}

// The absent `prompt` is written as null, so inputs without it still give this longer text.
const std::string kTask = R"(ok {"type":"Task","data":{"id":"1","prompt":null}})";

TEST(RecordAdjacentlyTaggedEnum, ObjectForm) {
  expect_outcomes<Message>({
      {R"({"type":"Task","data":{"id":"1"}})", kTask, kTask},
      {R"({"data":{"id":"1"},"type":"Task"})", kTask, kTask},
      {R"({"v":1,"type":"Task","x":[1,{"y":2}],"data":{"id":"1"},"z":null})", kTask, kTask},
      {R"({"type":{"Task":null},"data":{"id":"1"}})", kTask, kTask},
      {R"({"type":"T\u0061sk","data":{"id":"1"}})", kTask, kTask},
      {R"({"type":"Event","data":["hi"]})", R"(ok {"type":"Event","data":{"text":"hi"}})",
       R"(ok {"type":"Event","data":{"text":"hi"}})"},
      {R"({"type":"AgentTask","data":{}})", "unknown variant `AgentTask`, expected one of `Task`, `Event`, `Ping` at line 1 column 19",
       "unknown variant `AgentTask`, expected one of `Task`, `Event`, `Ping`"},
      {R"({"type":"Task"})", "missing field `data` at line 1 column 15", "missing field `data`"},
      {R"({"data":{"id":"1"}})", "missing field `type` at line 1 column 19", "missing field `type`"},
      {"{}", "missing field `type` at line 1 column 2", "missing field `type`"},
      {R"({"Type":"Task","data":{"id":"1"}})", "missing field `type` at line 1 column 33", "missing field `type`"},
      {R"({"type":"Task","data":null})", "invalid type: null, expected struct AgentTask at line 1 column 26",
       "invalid type: null, expected struct AgentTask"},
      {R"({"data":null,"type":"Task"})", "invalid type: null, expected struct AgentTask at line 1 column 27",
       "invalid type: null, expected struct AgentTask"},
      {R"({"type":{"Task":1},"data":{"id":"1"}})", "invalid type: integer `1`, expected unit at line 1 column 17",
       "invalid type: integer `1`, expected unit"},
      {R"({"type":5,"data":{"id":"1"}})", "expected value at line 1 column 9",
       "invalid type: integer `5`, expected string or map"},
      {R"("Task")", "invalid type: string \"Task\", expected adjacently tagged enum AgentMessage at line 1 column 6",
       "invalid type: string \"Task\", expected adjacently tagged enum AgentMessage"},
  });
  // Repeated keys are checked on the text path alone, because a parsed object holds each key once.
  // The three inputs repeat the tag before the data, the data before the tag, and the tag after
  // both have been read; each column is the closing quote of the second key.
  EXPECT_EQ(text_outcome<Message>(R"({"type":"Task","type":"Task","data":{"id":"1"}})"),
            "duplicate field `type` at line 1 column 21");
  EXPECT_EQ(text_outcome<Message>(R"({"data":{"id":"1"},"data":{"id":"1"},"type":"Task"})"),
            "duplicate field `data` at line 1 column 25");
  EXPECT_EQ(text_outcome<Message>(R"({"type":"Task","data":{"id":"1"},"type":"Task"})"),
            "duplicate field `type` at line 1 column 39");
  // A variant without data may leave it out, or give null.
  EXPECT_EQ(text_outcome<Message>(R"({"type":"Ping"})"), R"(ok {"type":"Ping"})");
  EXPECT_EQ(text_outcome<Message>(R"({"type":"Ping","data":null})"), R"(ok {"type":"Ping"})");
  // Data given to a variant that has none is still checked, not skipped.
  EXPECT_EQ(text_outcome<Message>(R"({"type":"Ping","data":1})"),
            "invalid type: integer `1`, expected unit at line 1 column 23");
  EXPECT_EQ(value_outcome<Message>(R"({"type":{},"data":{"id":"1"}})"),
            "invalid value: map, expected map with a single key");
}

// Unlike the internally tagged form, the length here includes the tag, so `["Task"]` has length 1.
// The tag must be a plain name: 5 is refused as a "variant identifier", where the object form
// expects a "string or map".
TEST(RecordAdjacentlyTaggedEnum, ArrayForm) {
  expect_outcomes<Message>({
      {R"(["Task",{"id":"1"}])", kTask, kTask},
      {"[]", "invalid length 0, expected adjacently tagged enum AgentMessage at line 1 column 2",
       "invalid length 0, expected adjacently tagged enum AgentMessage"},
      {R"(["Task"])", "invalid length 1, expected adjacently tagged enum AgentMessage at line 1 column 8",
       "invalid length 1, expected adjacently tagged enum AgentMessage"},
      {R"([5,{"id":"1"}])", "invalid type: integer `5`, expected variant identifier at line 1 column 2",
       "invalid type: integer `5`, expected variant identifier"},
      {R"(["Task",{"id":"1"},1])", "trailing characters at line 1 column 20",
       "invalid length 3, expected fewer elements in array"},
  });
  // nlohmann's parser throws on a trailing comma, so this input can go through the text path
  // alone.
  EXPECT_EQ(text_outcome<Message>(R"(["Task",{"id":"1"},])"), "trailing comma at line 1 column 20");
}

// Each variant's own error is dropped when it does not fit, and a single error for the whole enum
// is placed at the end of the value: column 11 for `{"other":1}`. `[1]` fails although records may
// be arrays, because both records start with a string.
TEST(RecordUntaggedEnum, TheDataAloneReadAsTheFirstVariantThatTakesIt) {
  expect_outcomes<Either>({
      {R"({"id":"1"})", R"(ok {"id":"1","prompt":null})", R"(ok {"id":"1","prompt":null})"},
      {R"({"text":"hi"})", R"(ok {"text":"hi"})", R"(ok {"text":"hi"})"},
      // Both could take it: the first declared does.
      {R"({"text":"hi","id":"2"})", R"(ok {"id":"2","prompt":null})", R"(ok {"id":"2","prompt":null})"},
      {"null", "ok null", "ok null"},
      {R"({"other":1})", "data did not match any variant of untagged enum Either at line 1 column 11",
       "data did not match any variant of untagged enum Either"},
      {"[1]", "data did not match any variant of untagged enum Either at line 1 column 3",
       "data did not match any variant of untagged enum Either"},
  });
  // Writing adds neither tag nor variant name, so a variant without data becomes null, which the
  // cases above read back as the same variant.
  EXPECT_EQ(to_text(Either{Event{"a\"b"}}), R"({"text":"a\"b"})");
  EXPECT_EQ(to_text(Either{Ping{}}), "null");
}

}  // namespace
}  // namespace kestrune::records::testing
