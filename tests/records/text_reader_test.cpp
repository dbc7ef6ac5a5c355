// The JSON text reader: syntax, positions, number kinds, strings and nesting.

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>

#include "records/fixtures.h"

namespace kestrune::records::testing {
namespace {

// Gives raw text to the JSON reader and compares the value written back, or the error with its
// line and column. Most inputs are decoded into a generic JSON value, which exercises the reader
// itself; Abc is used where a value under an undeclared key has to be skipped, and double where
// exact bits matter. Columns count bytes, not characters, and start again after a newline. The
// tables hold fixed cases, and the remaining tests build their inputs to cover decimals and
// nesting depth.
struct Case {
  std::string input;
  std::string expected;
};

TEST(RecordTextReader, SyntaxErrorsNameTheOffendingByte) {
  // At the end of input the column is that of the last byte, so an empty text gives 0. Otherwise
  // it is the byte that made the text invalid: the x of `trux`, column 4. In bad UTF-8 that may be
  // the lead byte, as for \xc0 at column 2, or the byte that fails to continue it, as for the
  // quote after \xc3 at column 3. What is missing picks the wording: `[1` ends inside a list, but
  // `[1,` still owes a value.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nope", "expected ident at line 1 column 2"},
      {"trux", "expected ident at line 1 column 4"},
      {"False", "expected value at line 1 column 1"},
      {"x", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ex", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-123.5e999", "number out of range at line 1 column 10"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\", "EOF while parsing a string at line 1 column 2"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800a\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc3\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xf4\x90\x80\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xe2\x82", "EOF while parsing a string at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}x", "trailing characters at line 1 column 3"},
      {"{\"a\":1}\n\n x", "trailing characters at line 3 column 2"},
      {"{\n  \"a\": trux}", "expected ident at line 2 column 11"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_outcome<nlohmann::json>(c.input), c.expected) << c.input;
}

TEST(RecordTextReader, ValuesAndTheirKinds) {
  // Integers stay exact up to the 64-bit limits, and one step beyond becomes a float:
  // 18446744073709551616 is written 1.8446744073709552e+19. `-0` becomes a float as well, because
  // an integer zero would lose the sign. A number too small for a double reads as zero with its
  // sign kept, unlike the too large 1e400, which is an error. With a generic value a repeated key
  // is no error, and the last one wins.
  const Case cases[] = {
      {" \t\r\n null \n", "ok null"},
      {"true", "ok true"},
      {"0", "ok 0"},
      {"18446744073709551615", "ok 18446744073709551615"},
      {"18446744073709551616", "ok 1.8446744073709552e+19"},
      {"-9223372036854775808", "ok -9223372036854775808"},
      {"-9223372036854775809", "ok -9.223372036854776e+18"},
      {"-0", "ok -0.0"},
      {"1.0", "ok 1.0"},
      {"1E3", "ok 1000.0"},
      {"1e-400", "ok 0.0"},
      {"-1e-400", "ok -0.0"},
      {"0.000000000000000000000000000000000000000000000000001e-400", "ok 0.0"},
      {"123456789012345678901234567890", "ok 1.2345678901234568e+29"},
      {"\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", R"(ok "a\"b\\c/d\b\f\n\r\t")"},
      {"\"\\u0041\\u00e9\\u20AC\\uD83D\\uDE00\"", "ok \"A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"\"\\u0000\"", R"(ok "\u0000")"},
      {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", "ok \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {R"({"b":1,"a":2,"b":3})", R"(ok {"a":2,"b":3})"},
      {R"({"k\u0065y":1})", R"(ok {"key":1})"},
      {"[[],{},[[]]]", "ok [[],{},[[]]]"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_outcome<nlohmann::json>(c.input), c.expected) << c.input;
}

// Decimals read to exactly the double std::from_chars gives, bit for bit: short ones take a
// faster road, and the edges of that road are where a fault would show.
TEST(RecordTextReader, DecimalsReadAsFromCharsReadsThem) {
  // The fixed seed produces the same texts on every run, so a failure can be repeated.
  std::mt19937_64 random(11);
  // Chosen edges: 9007199254740992 is 2^53, beyond which a double skips integers; 1e22 is the
  // largest power of ten a double holds exactly; the ends of the double range are here too.
  std::vector<std::string> texts = {"0.0", "-0.0", "0.1", "180.37", "9007199254740991.5", "9007199254740992.0",
                                    "900719925474099.1", "0.0000000000000000000001", "0.00000000000000000000001",
                                    "1.5e0", "1.5E-0", "123456789012345.6", "1234567890123456.7", "-2.5",
                                    "4.9406564584124654e-324", "0.30000000000000004", "1e22", "1.7976931348623157e308"};
  for (int i = 0; i < 20000; ++i) {
    // Shifting by 0 to 63 bits spreads the lengths from one digit to twenty; unshifted values
    // alone would nearly all be long.
    std::string digits = std::to_string(random() >> (random() % 64));
    std::string text = (random() % 2 ? "-" : "");
    // The point may fall before the first digit or after the last. JSON needs digits on both
    // sides, so an empty side is filled with 0 below: "180" split at 0 gives 0.180, and split at 3
    // gives 180.0.
    const std::size_t point = random() % (digits.size() + 1);
    std::string whole = digits.substr(0, point), fraction = digits.substr(point);
    if (random() % 3 == 0) fraction = std::string(random() % 8, '0') + fraction;  // leading zeros
    text += (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction);
    if (text.size() > 2 && text[text.starts_with('-')] == '0' && text[1 + text.starts_with('-')] != '.') continue;
    texts.push_back(text);
  }
  for (const auto& text : texts) {
    auto read = from_text<double>(text);
    ASSERT_TRUE(read) << text << ": " << read.error();
    double expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    // Bytes are compared because == treats -0.0 and 0.0 as equal and would miss a lost sign.
    ASSERT_EQ(std::memcmp(&*read, &expected, sizeof expected), 0) << text << " read as " << *read;
  }
}

TEST(RecordTextReader, AllowsAtMost127OpenArraysAndObjects) {
  // Builds depth opening brackets and as many closing ones, so the 128th container opens at column
  // 128.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_EQ(text_outcome<nlohmann::json>(nested(127)), "ok " + nested(127));
  EXPECT_EQ(text_outcome<nlohmann::json>(nested(128)), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  // Each level adds the five bytes `{"a":`, so the 128th brace stands at 127 * 5 + 1 = 636. The
  // text is never closed, yet the limit is reported first, as the brace is met before the end of
  // input.
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  EXPECT_EQ(text_outcome<nlohmann::json>(objects), "recursion limit exceeded at line 1 column 636");
  // Containers that a decoder enters count whatever they decode into.
  EXPECT_EQ(text_outcome<std::vector<std::vector<nlohmann::json>>>("[[" + nested(125) + "]]"),
            "ok [[" + nested(125) + "]]");
  EXPECT_EQ(text_outcome<std::vector<std::vector<nlohmann::json>>>("[[" + nested(126) + "]]"),
            "recursion limit exceeded at line 1 column 128");
}

TEST(RecordTextReader, SkipsUndeclaredValuesOfAnyDepthButChecksThem) {
  // Far deeper than the 127 levels allowed for decoded values, which shows that the limit does not
  // apply to a value being skipped.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(text_outcome<Abc>(R"({"a":1,"d":[[[{}]]],"b":2,"c":3})"), R"(ok {"a":1,"b":2,"c":3})");
  EXPECT_EQ(text_outcome<Abc>(R"({"a":1,"b":2,"c":3,"d":)" + deep + "}"), R"(ok {"a":1,"b":2,"c":3})");
  // Each input also lacks fields that Abc requires, but the syntax error is met before the object
  // ends, so it is the one reported. Closing brackets must match their openers even in a skipped
  // value: `[1}` fails at the brace.
  const Case cases[] = {
      {R"({"d":[1,],"a":1})", "trailing comma at line 1 column 9"},
      {R"({"d":{"x" 1},"a":1})", "expected `:` at line 1 column 11"},
      {R"({"d":{"x":1,},"a":1})", "trailing comma at line 1 column 13"},
      {R"({"d":[1}})", "expected `,` or `]` at line 1 column 8"},
      {R"({"d":{"x":1]})", "expected `,` or `}` at line 1 column 12"},
      {R"({"d":{1:1}})", "key must be a string at line 1 column 7"},
      {"{\"d\":\"\\q\"}", "invalid escape at line 1 column 8"},
      {"{\"d\":\"\xff\"}", "invalid unicode code point at line 1 column 7"},
      {R"({"d":tru})", "expected ident at line 1 column 9"},
      {R"({"d":01})", "invalid number at line 1 column 7"},
      {R"({"d":[[[)", "EOF while parsing a list at line 1 column 8"},
      {R"({"d":{"x":)", "EOF while parsing a value at line 1 column 10"},
      {R"({"d":})", "expected value at line 1 column 6"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_outcome<Abc>(c.input), c.expected) << c.input;
  // Only the syntax of a skipped number is checked.
  EXPECT_EQ(text_outcome<Abc>(R"({"d":1e999,"a":1,"b":2,"c":3})"), R"(ok {"a":1,"b":2,"c":3})");
  // Unterminated nesting of any depth ends in an error, not a crash.
  EXPECT_EQ(text_outcome<Abc>(R"({"d":)" + std::string(1000000, '[')),
            "EOF while parsing a list at line 1 column 1000005");
  // The same brackets decoded into a generic value stop at the 128th, long before the text runs
  // out.
  EXPECT_EQ(text_outcome<nlohmann::json>(std::string(1000000, '[')), "recursion limit exceeded at line 1 column 128");
}

}  // namespace
}  // namespace kestrune::records::testing
