// Which JSON each value type accepts, and the errors it gives, on the text and parsed-value paths.

#include <gtest/gtest.h>

#include "records/fixtures.h"

namespace kestrune::records::testing {
namespace {

// `expected` is the error without its position, or "ok" and the value written back; `column`
// is where the text path places the error (all inputs are one line).
struct Case {
  std::string input;
  std::string expected;
  // Read only for errors. Zero is also a real position: an array or object that opens the input is
  // refused before its bracket is counted.
  int column = 0;
};

template <class T>
void expect_both_paths(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    std::string with_position = c.expected;
    // Only the text path knows positions, so an error gains one here, while a success such as `ok
    // 0` is compared as it stands on both paths.
    if (c.expected.rfind("ok ", 0) != 0) with_position += " at line 1 column " + std::to_string(c.column);
    EXPECT_EQ(text_outcome<T>(c.input), with_position) << "text: " << c.input;
    EXPECT_EQ(value_outcome<T>(c.input), c.expected) << "value: " << c.input;
  }
}

TEST(RecordValueTypes, UnsignedIntegersTakeOnlyIntegersInRange) {
  // A scalar is placed at its last character, so `4294967296` gives column 10 and the quoted 5
  // gives 3. An array or object is placed just before its bracket, which makes ` {}` column 1. A
  // fraction or exponent makes a float even of a whole number: `1e0` is refused as `1.0`.
  expect_both_paths<std::uint32_t>({
      {"0", "ok 0"},
      {"4294967295", "ok 4294967295"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32", 10},
      {"-1", "invalid value: integer `-1`, expected u32", 2},
      {"1.0", "invalid type: floating point `1.0`, expected u32", 3},
      {"1e0", "invalid type: floating point `1.0`, expected u32", 3},
      {"7.5", "invalid type: floating point `7.5`, expected u32", 3},
      {"\"5\"", "invalid type: string \"5\", expected u32", 3},
      {"null", "invalid type: null, expected u32", 4},
      {"true", "invalid type: boolean `true`, expected u32", 4},
      {"[1]", "invalid type: sequence, expected u32", 0},
      {" {}", "invalid type: map, expected u32", 1},
  });
  // nlohmann's parser reads -0 as the integer 0; as text it is a float.
  EXPECT_EQ(text_outcome<std::uint32_t>("-0"), "invalid type: floating point `-0.0`, expected u32 at line 1 column 2");
  EXPECT_EQ(from_json<std::uint32_t>(nlohmann::json(-0.0)).error(), "invalid type: floating point `-0.0`, expected u32");
  expect_both_paths<std::uint8_t>({{"255", "ok 255"}, {"256", "invalid value: integer `256`, expected u8", 3}});
  expect_both_paths<std::uint16_t>({{"65536", "invalid value: integer `65536`, expected u16", 5}});
  // One past the largest u64 fits no integer and is read as a float, so the error is about its
  // type and not its range.
  expect_both_paths<std::uint64_t>({
      {"18446744073709551615", "ok 18446744073709551615"},
      {"18446744073709551616", "invalid type: floating point `1.8446744073709552e+19`, expected u64", 20},
      {"-1", "invalid value: integer `-1`, expected u64", 2},
  });
  expect_both_paths<usize>({
      {"3", "ok 3"},
      {"-1", "invalid value: integer `-1`, expected usize", 2},
      {"2.0", "invalid type: floating point `2.0`, expected usize", 3},
  });
}

TEST(RecordValueTypes, SignedIntegersTakeIntegersWithinTheirRange) {
  expect_both_paths<std::int32_t>({
      {"-2147483648", "ok -2147483648"},
      {"2147483647", "ok 2147483647"},
      {"-2147483649", "invalid value: integer `-2147483649`, expected i32", 11},
      {"2147483648", "invalid value: integer `2147483648`, expected i32", 10},
      {"-2.5", "invalid type: floating point `-2.5`, expected i32", 4},
  });
  // The two ends fail differently: 9223372036854775808 still fits an unsigned 64-bit integer and
  // is out of range, while -9223372036854775809 fits no 64-bit integer and arrives as a float.
  expect_both_paths<std::int64_t>({
      {"-9223372036854775808", "ok -9223372036854775808"},
      {"9223372036854775807", "ok 9223372036854775807"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64", 19},
      {"-9223372036854775809", "invalid type: floating point `-9.223372036854776e+18`, expected i64", 20},
  });
  expect_both_paths<std::int8_t>({{"-129", "invalid value: integer `-129`, expected i8", 4}});
  expect_both_paths<std::int16_t>({{"32768", "invalid value: integer `32768`, expected i16", 5}});
}

TEST(RecordValueTypes, FloatsTakeAnyNumber) {
  // Whole numbers are accepted and come back with `.0`. The largest u64 has no exact double and
  // rounds to 2^64, hence the digits written.
  expect_both_paths<double>({
      {"3", "ok 3.0"},
      {"-7", "ok -7.0"},
      {"0.5", "ok 0.5"},
      {"18446744073709551615", "ok 1.8446744073709552e+19"},
      {"\"1.5\"", "invalid type: string \"1.5\", expected f64", 5},
      {"null", "invalid type: null, expected f64", 4},
  });
  // 1e39 lies beyond the largest float, about 3.4e38. It is accepted all the same and, having no
  // finite value, is written as null.
  expect_both_paths<float>({
      {"0.1", "ok 0.1"},
      {"2", "ok 2.0"},
      {"1e39", "ok null"},
      {"-1e39", "ok null"},
      {"false", "invalid type: boolean `false`, expected f32", 5},
  });
}

TEST(RecordValueTypes, TextAndBooleans) {
  expect_both_paths<std::string>({
      {R"("")", R"(ok "")"},
      {R"("a\"b")", R"(ok "a\"b")"},
      {"5", "invalid type: integer `5`, expected a string", 1},
      {"null", "invalid type: null, expected a string", 4},
      {R"({"a":1})", "invalid type: map, expected a string", 0},
  });
  expect_both_paths<bool>({
      {"false", "ok false"},
      {"0", "invalid type: integer `0`, expected a boolean", 1},
      {R"("true")", "invalid type: string \"true\", expected a boolean", 6},
  });
}

TEST(RecordValueTypes, FoundStringsAreQuotedWithEscapes) {
  // The column counts the 17 characters of the escaped input, quotes included, not the 7
  // characters it decodes to. The message escapes the decoded string again.
  expect_both_paths<bool>({{R"("q\"b\\s\n\u0001")", R"(invalid type: string "q\"b\\s\n\u0001", expected a boolean)", 17}});
}

TEST(RecordValueTypes, OptionalValuesTakeNullOrTheInnerType) {
  // Errors name the inner type, since anything but null is judged by it.
  expect_both_paths<std::optional<std::uint32_t>>({
      {"null", "ok null"},
      {"5", "ok 5"},
      {"-1", "invalid value: integer `-1`, expected u32", 2},
      {R"("x")", "invalid type: string \"x\", expected u32", 3},
  });
  expect_both_paths<std::optional<std::vector<std::string>>>({{"[]", "ok []"}, {"null", "ok null"}});
  // Broken JSON has no parsed value to compare, so only the text path is checked. A leading `n`
  // commits the reader to null: `nul` runs out after 3 characters, and ` nope` fails at its `o`,
  // column 3.
  EXPECT_EQ(text_outcome<std::optional<std::string>>("nul"), "EOF while parsing a value at line 1 column 3");
  EXPECT_EQ(text_outcome<std::optional<std::string>>(" nope"), "expected ident at line 1 column 3");
  expect_both_paths<std::optional<Abc>>({{R"("x")", "invalid type: string \"x\", expected struct Abc", 3}});
}

TEST(RecordValueTypes, ListsTakeArraysOfTheElementType) {
  expect_both_paths<std::vector<std::uint8_t>>({
      {"[]", "ok []"},
      {"[1, 2 ,3]", "ok [1,2,3]"},
      {"[1,256,3]", "invalid value: integer `256`, expected u8", 6},
      {"5", "invalid type: integer `5`, expected a sequence", 1},
      {"null", "invalid type: null, expected a sequence", 4},
      {R"({"0":1})", "invalid type: map, expected a sequence", 0},
  });
  // std::vector<bool> hands out proxy objects instead of bool references, so it needs a check of
  // its own.
  expect_both_paths<std::vector<bool>>({{"[true,false]", "ok [true,false]"}});
  expect_both_paths<std::vector<std::vector<std::string>>>({
      {R"([["a"],[],["b","c"]])", R"(ok [["a"],[],["b","c"]])"},
      {R"([["a"],[1]])", "invalid type: integer `1`, expected a string", 9},
  });
}

TEST(RecordValueTypes, FixedArraysTakeExactlyTheirLength) {
  // A short array is noticed only at its closing bracket, column 7 of `[1,2,3]`.
  expect_both_paths<std::array<double, 4>>({
      {"[1,2,3.5,4]", "ok [1.0,2.0,3.5,4.0]"},
      {"[1,2,3]", "invalid length 3, expected an array of length 4", 7},
      {"[1,2,3,\"x\"]", "invalid type: string \"x\", expected f64", 10},
      {"{}", "invalid type: map, expected an array of length 4", 0},
  });
  using Box = std::array<double, 4>;
  // With too many elements the messages differ: the text path stops after the fourth and reports
  // the fifth, at column 10, while the value path reports the whole length, 5.
  EXPECT_EQ(text_outcome<Box>("[1,2,3,4,5]"), "trailing characters at line 1 column 10");
  EXPECT_EQ(value_outcome<Box>("[1,2,3,4,5]"), "invalid length 5, expected fewer elements in array");
}

TEST(RecordValueTypes, MapsTakeObjectsAndKeepTheLastRepeat) {
  expect_both_paths<std::map<std::string, std::uint8_t>>({
      {"{}", "ok {}"},
      {R"({"b":1,"a":2})", R"(ok {"a":2,"b":1})"},
      {R"({"a":1,"a":2})", R"(ok {"a":2})"},
      {R"({"a":"x"})", "invalid type: string \"x\", expected u8", 8},
      {"[]", "invalid type: sequence, expected a map", 0},
  });
  // One key only, because an unordered map has no fixed order to compare.
  expect_both_paths<std::unordered_map<std::string, std::string>>({{R"({"k":"v"})", R"(ok {"k":"v"})"}});
  // The missing field shows up when the inner object closes, at column 12.
  expect_both_paths<std::map<std::string, Abc>>({
      {R"({"x":{"a":1,"b":2,"c":3}})", R"(ok {"x":{"a":1,"b":2,"c":3}})"},
      {R"({"x":{"a":1}})", "missing field `b`", 12},
  });
}

TEST(RecordValueTypes, FreeFormValuesKeepNumberKindsAndSortKeys) {
  // Keys sort by bytes: `B` comes before `a`, and `é`, whose UTF-8 starts with 0xC3, after `z`.
  // 2.0 and -0.0 stay floats.
  expect_both_paths<nlohmann::json>({
      {R"({"b":1,"a":[1,-1,1.5,-0.0,2.0],"B":null})", R"(ok {"B":null,"a":[1,-1,1.5,-0.0,2.0],"b":1})"},
      {R"({"é":1,"z":2})", R"(ok {"z":2,"é":1})"},
  });
}

}  // namespace
}  // namespace kestrune::records::testing
