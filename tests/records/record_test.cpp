// Records in object and array form: presence rules, repeated, unknown and missing keys, and
// which error wins.

#include <gtest/gtest.h>

#include "records/fixtures.h"

namespace kestrune::records::testing {
namespace {

// Feeds small JSON inputs to the record decoders and compares the whole outcome as one string: "ok
// " with the value written back, or the error. expect_outcomes sends each row down two roads,
// straight from text and through an already parsed value, since they may differ in key order,
// repeated keys and positions. The structs further down pair with describe overloads that declare
// their keys and rules; the decoders work from those declarations, so changing one changes the
// expected strings. The tests share no mutable state and can run in any order.
struct Case {
  std::string input;
  std::string text;   // outcome through the text path
  std::string value;  // outcome through the parsed-value path
};

// T appears in no parameter, so callers must name it. The checks are EXPECT, not ASSERT: a failing
// row does not hide the rows after it, and the label in the message tells which road failed.
template <class T>
void expect_outcomes(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(text_outcome<T>(c.input), c.text) << "text: " << c.input;
    EXPECT_EQ(value_outcome<T>(c.input), c.value) << "value: " << c.input;
  }
}

TEST(RecordForms, ObjectForm) {
  // One expected string serves shuffled keys and an undeclared `d` alike, because writing back
  // emits just the declared keys, in one fixed order.
  const std::string abc = R"(ok {"a":1,"b":2,"c":3})";
  // The repeated `a` separates the two roads. A parsed object holds one value per key, the last
  // one, so the value road reads a=2, while the text road sees both and refuses the second. Its
  // position is the byte before the colon: column 10 for `"a":`, column 12 when two spaces follow
  // the key. A missing key is known only once the object closes, so that error stands on the
  // closing brace, as column 13 of `{"a":1,"b":2}`.
  expect_outcomes<Abc>({
      {R"({"c":3,"b":2,"a":1})", abc, abc},
      {R"({"a":1,"b":2,"c":3,"d":[[[{}]]]})", abc, abc},
      {R"({"a":1,"b":2})", "missing field `c` at line 1 column 13", "missing field `c`"},
      {"{}", "missing field `a` at line 1 column 2", "missing field `a`"},
      {R"({"A":1,"b":2,"c":3})", "missing field `a` at line 1 column 19", "missing field `a`"},
      {R"({"a":1,"a":2,"b":2,"c":3})", "duplicate field `a` at line 1 column 10", R"(ok {"a":2,"b":2,"c":3})"},
      {R"({"a":1,"a"  :2})", "duplicate field `a` at line 1 column 12", "missing field `b`"},
      // A bad value wins over a missing key; the text path meets keys in text order, the parsed
      // value in sorted order.
      {R"({"b":"x"})", "invalid type: string \"x\", expected u64 at line 1 column 8",
       "invalid type: string \"x\", expected u64"},
      {R"({"c":"x","b":"y"})", "invalid type: string \"x\", expected u64 at line 1 column 8",
       "invalid type: string \"y\", expected u64"},
      {"5", "invalid type: integer `5`, expected struct Abc at line 1 column 1",
       "invalid type: integer `5`, expected struct Abc"},
      {"true", "invalid type: boolean `true`, expected struct Abc at line 1 column 4",
       "invalid type: boolean `true`, expected struct Abc"},
      {"null", "invalid type: null, expected struct Abc at line 1 column 4", "invalid type: null, expected struct Abc"},
      {R"("abc")", "invalid type: string \"abc\", expected struct Abc at line 1 column 5",
       "invalid type: string \"abc\", expected struct Abc"},
  });
}

TEST(RecordForms, ArrayForm) {
  const std::string abc = R"(ok {"a":1,"b":2,"c":3})";
  // Elements fill fields by position. Too few is noticed at the closing bracket, column 5 of
  // `[1,2]`. With too many, the text road stops at the first byte of the fourth element, column 8,
  // without knowing the total, while the parsed value already knows its length and says 4.
  expect_outcomes<Abc>({
      {"[1,2,3]", abc, abc},
      {"[1,2]", "invalid length 2, expected struct Abc with 3 elements at line 1 column 5",
       "invalid length 2, expected struct Abc with 3 elements"},
      {"[]", "invalid length 0, expected struct Abc with 3 elements at line 1 column 2",
       "invalid length 0, expected struct Abc with 3 elements"},
      {"[1,2,3,4]", "trailing characters at line 1 column 8", "invalid length 4, expected fewer elements in array"},
      {"[1,\"x\",3]", "invalid type: string \"x\", expected u64 at line 1 column 6",
       "invalid type: string \"x\", expected u64"},
  });
  // These two inputs are not JSON, so no parsed value exists to compare and only the text road is
  // run. Column 8 is the closing bracket in the first and the stray 4 in the second.
  EXPECT_EQ(text_outcome<Abc>("[1,2,3,]"), "trailing comma at line 1 column 8");
  EXPECT_EQ(text_outcome<Abc>("[1,2,3 4]"), "trailing characters at line 1 column 8");
  // A record with a single field pins the singular "1 element" in the message.
  expect_outcomes<One>({{"[]", "invalid length 0, expected struct One with 1 element at line 1 column 2",
                         "invalid length 0, expected struct One with 1 element"}});
}

TEST(RecordForms, PresenceRules) {
  // Null and absence differ by rule: `q` and `r` take either, but `s` falls back to 7 only when
  // its key is absent and refuses an explicit null. The length in an array error counts the fields
  // settled before the failing one, defaults included: `["x",null,null]` settles p, q and r from
  // elements and s from its default, so `t` fails at length 4, not 3.
  expect_outcomes<Presence5>({
      {R"({"p":"x","t":true})", R"(ok {"p":"x","q":null,"r":null,"s":7,"t":true})",
       R"(ok {"p":"x","q":null,"r":null,"s":7,"t":true})"},
      {R"({"p":"x","q":null,"r":4,"s":1,"t":false})", R"(ok {"p":"x","q":null,"r":4,"s":1,"t":false})",
       R"(ok {"p":"x","q":null,"r":4,"s":1,"t":false})"},
      {R"({"p":null,"t":true})", "invalid type: null, expected a string at line 1 column 9",
       "invalid type: null, expected a string"},
      {R"({"p":"x","s":null,"t":true})", "invalid type: null, expected u32 at line 1 column 17",
       "invalid type: null, expected u32"},
      {R"({"t":true})", "missing field `p` at line 1 column 10", "missing field `p`"},
      // Array form: an optional field still needs its element; a defaulted one may be left off.
      {R"(["x",null,1,2,true])", R"(ok {"p":"x","q":null,"r":1,"s":2,"t":true})",
       R"(ok {"p":"x","q":null,"r":1,"s":2,"t":true})"},
      {R"(["x"])", "invalid length 1, expected struct Presence5 with 5 elements at line 1 column 5",
       "invalid length 1, expected struct Presence5 with 5 elements"},
      {R"(["x",null,null])", "invalid length 4, expected struct Presence5 with 5 elements at line 1 column 15",
       "invalid length 4, expected struct Presence5 with 5 elements"},
  });
}

TEST(RecordForms, DefaultsAndOmittedKeys) {
  // No field here needs input, so `{}` and `[]` both succeed. An absent `name` is written as null,
  // whereas an absent `temperature` is left out of the output. The integer 1 is accepted for
  // `temperature` and comes back as 1.0.
  expect_outcomes<Defaults>({
      {"{}", R"(ok {"name":null,"model":"gpt","tags":[]})", R"(ok {"name":null,"model":"gpt","tags":[]})"},
      {"[]", R"(ok {"name":null,"model":"gpt","tags":[]})", R"(ok {"name":null,"model":"gpt","tags":[]})"},
      {R"(["n","m",["t"],0.5])", R"(ok {"name":"n","model":"m","tags":["t"],"temperature":0.5})",
       R"(ok {"name":"n","model":"m","tags":["t"],"temperature":0.5})"},
      {R"({"tags":null})", "invalid type: null, expected a sequence at line 1 column 12",
       "invalid type: null, expected a sequence"},
      {R"({"max_tokens":5,"temperature":1})", R"(ok {"name":null,"model":"gpt","tags":[],"temperature":1.0})",
       R"(ok {"name":null,"model":"gpt","tags":[],"temperature":1.0})"},
  });
}

TEST(RecordForms, UndeclaredKeysAndAliases) {
  // An undeclared key is refused as soon as it is read: column 10 is the closing quote of `"x"`,
  // before its value is looked at.
  expect_outcomes<Strict>({
      {R"({"a":1})", R"(ok {"a":1,"b":0})", R"(ok {"a":1,"b":0})"},
      {R"({"a":1,"x":[1]})", "unknown field `x`, expected `a` or `b` at line 1 column 10",
       "unknown field `x`, expected `a` or `b`"},
  });
  expect_outcomes<Empty>({{R"({"x":1})", "unknown field `x`, there are no fields at line 1 column 4",
                           "unknown field `x`, there are no fields"},
                          {"{}", "ok {}", "ok {}"}});
  // Both spellings fill one field and the output uses the declared one. Unlike a key repeated
  // letter for letter, two different spellings survive parsing, so the value road reports the
  // duplicate as well.
  expect_outcomes<Aliased>({
      {R"({"max_tokens":5})", R"(ok {"maxTokens":5})", R"(ok {"maxTokens":5})"},
      {R"({"maxTokens":5,"max_tokens":6})", "duplicate field `maxTokens` at line 1 column 27",
       "duplicate field `maxTokens`"},
  });
}

TEST(RecordForms, NestedRecordsAndListsOfRecords) {
  // Each list element may choose its own form, object or array. Positions count from the start of
  // the whole text, not of the element: the 5 stands at column 18 after two seven-byte arrays,
  // their commas and the opening bracket.
  expect_outcomes<std::vector<Abc>>({
      {R"([{"a":1,"b":2,"c":3},[4,5,6]])", R"(ok [{"a":1,"b":2,"c":3},{"a":4,"b":5,"c":6}])",
       R"(ok [{"a":1,"b":2,"c":3},{"a":4,"b":5,"c":6}])"},
      {R"([[1,2,3],[1,2,3],5])", "invalid type: integer `5`, expected struct Abc at line 1 column 18",
       "invalid type: integer `5`, expected struct Abc"},
      {R"([[1,2,3],{"a":1}])", "missing field `b` at line 1 column 16", "missing field `b`"},
  });
}

TEST(RecordForms, AFailedDecodeReturnsNothingOfTheRecord) {
  // The error is the whole result: no partly filled value is handed out.
  auto decoded = from_text<std::vector<Abc>>(R"([[1,2,3],[4,5]])");
  // Must stop the test here, since error() is meaningful only on a failed result.
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error(), "invalid length 2, expected struct Abc with 3 elements at line 1 column 14");
}

// Members of a nested struct read and written as the record's own keys, taken from the nested
// record's own declaration by key.
struct Flattened {
  std::optional<std::string> path;
  Presence5 inner;
  // Only `b` of this member is declared below, so `a` and `c` are neither read nor written.
  Abc abc;
};
// The order of these calls is the order in which the keys are written: path, p, s, t, b. Each key
// keeps the type it has in the nested record, so `s` still refuses -1 as a u32, but its presence
// rule is chosen here: `t` may be absent, and an absent `s` still reads as 7.
inline auto describe(For<Flattened> r) {
  using F = Flattened;
  return r.record("Flattened", r.optional("path", &F::path), r.required_from(&F::inner, "p"),
                  r.defaulted_from(&F::inner, {"s", "t"}), r.defaulted_from(&F::abc, "b"));
}

TEST(RecordForms, FieldsFlattenedFromANestedStruct) {
  for (const auto& [input, outcome] : std::vector<std::pair<std::string, std::string>>{
           {R"({"p":"x"})", R"(ok {"path":null,"p":"x","s":7,"t":false,"b":0})"},
           {R"({"path":"a","p":"x","s":1,"t":true,"b":2})", R"(ok {"path":"a","p":"x","s":1,"t":true,"b":2})"},
           {R"({"s":1})", "missing field `p`"},
           {R"({"p":"x","s":-1})", "invalid value: integer `-1`, expected u32"},
       }) {
    EXPECT_EQ(value_outcome<Flattened>(input), outcome) << input;
  }
  // A key the nested record does not declare throws while the record is being described, before
  // any input is read.
  EXPECT_THROW(For<Flattened>{}.required_from(&Flattened::inner, "nope"), std::logic_error);
}

// Abc again, but its too long array form is counted from text as from a parsed value.
struct Counted {
  std::uint64_t a = 0, b = 0, c = 0;
  bool operator==(const Counted&) const = default;
};
// Counting is a property of the whole record, so it is set on the result of record(), not on a
// field.
auto describe(For<Counted> r) {
  return r.record("Counted", r.required("a", &Counted::a), r.required("b", &Counted::b), r.required("c", &Counted::c))
      .counts_surplus_elements();
}
// Without fields every element is surplus.
struct CountedEmpty {
  bool operator==(const CountedEmpty&) const = default;
};
auto describe(For<CountedEmpty> r) { return r.record("CountedEmpty").counts_surplus_elements(); }
// A record that does not count, holding one that does: each words its own surplus.
struct HoldsCounted {
  Counted inner;
  std::uint64_t n = 0;
  bool operator==(const HoldsCounted&) const = default;
};
auto describe(For<HoldsCounted> r) {
  return r.record("HoldsCounted", r.required("inner", &HoldsCounted::inner), r.required("n", &HoldsCounted::n));
}
// The variants' data are buffered before they are read.
struct CountedOrNot : std::variant<Counted, Abc> {
  using variant::variant;
};
// The array form carries the tag as its first element and the variant's data after it. The tag is
// not part of the count: `["counted",1,2,3,4]` reports length 4, not 5.
auto describe(For<CountedOrNot> e) {
  return e.internally_tagged("CountedOrNot", "type", e.value<Counted>("counted"), e.value<Abc>("abc"));
}

TEST(RecordForms, ARecordThatCountsItsSurplusElementsSaysTheArraysLengthOnEveryRoad) {
  const std::string abc = R"(ok {"a":1,"b":2,"c":3})";
  // Only outermost elements count: the third surplus row holds 1, 2, 3, one nested array, "six"
  // and null, hence 6. Fields are still read in order first, so the bad "x" in `[1,"x",3,4]` is
  // reported and the surplus 4 is not.
  expect_outcomes<Counted>({
      {"[1,2,3]", abc, abc},
      {"[1,2,3,4]", "invalid length 4, expected fewer elements in array at line 1 column 9",
       "invalid length 4, expected fewer elements in array"},
      // Surplus elements of any kind and depth are walked past and counted, and the error stands
      // where the array closes.
      {R"([1,2,3,[4,{"x":[5]}],"six",null])", "invalid length 6, expected fewer elements in array at line 1 column 32",
       "invalid length 6, expected fewer elements in array"},
      {"[1,2,3,\n  4\n]", "invalid length 4, expected fewer elements in array at line 3 column 1",
       "invalid length 4, expected fewer elements in array"},
      // What is not about surplus elements reads as for any record.
      {"[1,2]", "invalid length 2, expected struct Counted with 3 elements at line 1 column 5",
       "invalid length 2, expected struct Counted with 3 elements"},
      {R"([1,"x",3,4])", "invalid type: string \"x\", expected u64 at line 1 column 6",
       "invalid type: string \"x\", expected u64"},
  });
  // The surplus must still be JSON: its syntax errors come first, as a parse would report them.
  for (auto [input, error] : std::initializer_list<std::pair<const char*, const char*>>{
           {"[1,2,3,4,]", "trailing comma at line 1 column 10"},
           {"[1,2,3,4 5]", "expected `,` or `]` at line 1 column 10"},
           {"[1,2,3,4", "EOF while parsing a list at line 1 column 8"},
           {R"([1,2,3,{"x" 1}])", "expected `:` at line 1 column 13"},
           {"[1,2,3,]", "trailing comma at line 1 column 8"},
           {"[1,2,3] x", "trailing characters at line 1 column 9"},
       }) {
    // Malformed inputs have no parsed form, so only text is checked. The surplus is walked to its
    // end before the length error is raised, which is why a fault inside it wins.
    EXPECT_EQ(text_outcome<Counted>(input), error) << input;
  }
  // Even a null is an element: with no fields to fill, `[null]` has length 1 and fails.
  expect_outcomes<CountedEmpty>({
      {"[]", "ok {}", "ok {}"},
      {"[null]", "invalid length 1, expected fewer elements in array at line 1 column 6",
       "invalid length 1, expected fewer elements in array"},
  });
  // The inner record's error stands where the inner array closes, column 10. The outer record
  // keeps the plain wording for its own surplus, at column 12, the first byte of the 6.
  expect_outcomes<HoldsCounted>({
      {"[[1,2,3,4],5]", "invalid length 4, expected fewer elements in array at line 1 column 10",
       "invalid length 4, expected fewer elements in array"},
      {"[[1,2,3],5,6]", "trailing characters at line 1 column 12",
       "invalid length 3, expected fewer elements in array"},
  });
  expect_outcomes<std::vector<Counted>>({
      {"[[1,2,3],[1,2,3,4]]", "invalid length 4, expected fewer elements in array at line 1 column 18",
       "invalid length 4, expected fewer elements in array"},
  });
  // Text errors carry no position here, so both roads give the same string. The variant that does
  // not count names its field count instead.
  expect_outcomes<CountedOrNot>({
      {R"(["counted",1,2,3,4])", "invalid length 4, expected fewer elements in array",
       "invalid length 4, expected fewer elements in array"},
      {R"(["abc",1,2,3,4])", "invalid length 4, expected 3 elements in sequence",
       "invalid length 4, expected 3 elements in sequence"},
  });
}

}  // namespace
}  // namespace kestrune::records::testing
