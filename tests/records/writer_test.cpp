// The JSON writer: escapes, number forms, compact and pretty layout, omitted keys, enums, and
// round trips through the reader.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "records/fixtures.h"
#include "records/number_format.h"

namespace kestrune::records::testing {
namespace {

TEST(RecordWriter, EscapesOnlyQuotesBackslashesAndControlBytes) {
  // DEL, 0x7f, is not escaped, unlike 0x1f, and neither is the slash. The explicit length of 6
  // keeps the leading NUL, which would otherwise end the string at once.
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\t\tn\nx\x01/", R"("q\"b\\t\tn\nx\u0001/")"},
      {std::string("\0\x08\x0c\x0d\x1f\x7f", 6), R"("\u0000\b\f\r\u001f)" "\x7f\""},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(to_text(c.text), c.written);
}

TEST(RecordWriter, DoublesInTheShortestFormThatReadsBack) {
  // Plain form runs from 1e-5 to just below 1e16, with `.0` on whole numbers so that they read
  // back as floats. Outside that range an exponent is used. JSON has no NaN or infinity, so these
  // become null.
  const struct {
    double value;
    std::string written;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {3, "3.0"},
      {150, "150.0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {12.34, "12.34"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.001234, "0.001234"},
      {1e-6, "1e-6"},
      {1e-7, "1e-7"},
      {1.2345e-7, "1.2345e-7"},
      {1e15, "1000000000000000.0"},
      {123456789012345.6, "123456789012345.6"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {1e21, "1e+21"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_text(c.value), c.written) << c.written;
}

// The shortest scientific digits laid out plain within [10^plain_min, 10^(plain_max+1)), else in
// exponent form: what the writer's faster fixed-form path must agree with.
template <class F>
std::string laid_out_from_scientific(F value, int plain_min, int plain_max, bool mark_whole = true) {
  char text[64];
  // Without a precision, to_chars gives the fewest digits that read back as F itself, so a float
  // yields its own digits and not those of the wider double.
  const std::string sci(text, std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr);
  const bool negative = sci[0] == '-';
  const std::size_t e = sci.find('e');
  // The significant digits without sign, point or trailing zeros. Zero keeps its single `0`, so it
  // still comes out as `0.0`.
  std::string digits;
  // `negative` counts as 1 when true, which steps over the sign.
  for (std::size_t i = negative; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int exponent = std::stoi(sci.substr(e + 1));
  const int n = static_cast<int>(digits.size());
  std::string out = negative ? "-" : "";
  // to_string drops the zero padding of to_chars: `1e-07` becomes `1e-7`.
  if (exponent < plain_min || exponent > plain_max) {
    out += digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + "e" + (exponent < 0 ? "-" : "+") +
           std::to_string(std::abs(exponent));
  } else if (exponent < 0) {
    // 1.234e-03 has exponent -3, so two zeros go before the digits: 0.001234.
    out += "0." + std::string(-exponent - 1, '0') + digits;
  } else if (n <= exponent + 1) {
    // 150 has digits `15` and exponent 2, so one zero fills the units place, and `.0` follows if
    // whole numbers are marked.
    out += digits + std::string(exponent + 1 - n, '0') + (mark_whole ? ".0" : "");
  } else {
    out += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  }
  return out;
}

TEST(RecordWriter, NumbersAgreeWithTheirScientificDigitsNearEveryBoundary) {
  std::mt19937_64 random(7);
  std::vector<double> doubles;
  for (int i = 0; i < 20000; ++i) {
    // Any sign and exponent, any digits.
    std::uint64_t bits = random();
    double value;
    // Some bit patterns are NaN or infinite; these have no digits to lay out and are dropped on
    // the next line.
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value)) doubles.push_back(value);
    // Random bit patterns seldom land in the plain range, so this adds values nearer to it: 53
    // random bits, which a double holds exactly, divided by up to 2^119.
    doubles.push_back(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 120)));
  }
  // Both neighbours of each step are tried too, since the last bit can decide the form: 1e16 is
  // written `1e+16`, but the double just below it `9999999999999998.0`.
  for (double decade = 1e-8; decade < 1e18; decade *= 10) {
    for (double v : {decade, std::nextafter(decade, 0.0), std::nextafter(decade, 1e300)}) {
      doubles.push_back(v);
      doubles.push_back(-v);
    }
  }
  for (double v : {9007199254740992.0, 9007199254740994.0, 9999999999999998.0, 4503599627370497.5}) doubles.push_back(v);
  for (double v : doubles) {
    std::string f64, plain;
    detail::append_f64(f64, v);
    ASSERT_EQ(f64, laid_out_from_scientific(v, -5, 15)) << std::hexfloat << v;
    detail::append_plain_decimal(plain, v);
    // No double has a decimal exponent outside -400 to 400, so this expects plain digits
    // throughout, with no `.0` on whole numbers.
    ASSERT_EQ(plain, laid_out_from_scientific(v, -400, 400, false)) << std::hexfloat << v;
    const float narrow = static_cast<float>(v);
    if (!std::isfinite(narrow)) continue;
    std::string f32;
    detail::append_f32(f32, narrow);
    // Floats switch form at other points than doubles: 1e-6 is still plain and 1e13 is not.
    ASSERT_EQ(f32, laid_out_from_scientific(narrow, -6, 12)) << std::hexfloat << narrow;
  }
}

TEST(RecordWriter, FloatsFromTheirOwnShortestDigits) {
  // Widened to double, 0.1f would show as 0.10000000149011612; the float's own shortest digits are
  // `0.1`.
  const struct {
    float value;
    std::string written;
  } cases[] = {
      {0.1f, "0.1"},   {0.5f, "0.5"},           {1e-6f, "0.000001"},       {1e-7f, "1e-7"},
      {1e12f, "1000000000000.0"}, {1e13f, "1e+13"}, {16777216.0f, "16777216.0"}, {-0.0f, "-0.0"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_text(c.value), c.written) << c.written;
}

TEST(RecordWriter, PathsMustBeUtf8) {
  EXPECT_EQ(try_to_text(std::filesystem::path("/home/é/a b")), "\"/home/\xc3\xa9/a b\"");
  // One bad path fails the whole list in the `try_` forms, while to_text goes on and puts U+FFFD
  // for each of the two bad bytes.
  const std::vector<std::filesystem::path> paths{"/ok", "/bad\xff\xfe/x"};
  EXPECT_EQ(try_to_text(paths).error(), "path contains invalid UTF-8 characters");
  EXPECT_EQ(try_to_pretty_text(paths).error(), "path contains invalid UTF-8 characters");
  EXPECT_EQ(to_text(paths), "[\"/ok\",\"/bad\xef\xbf\xbd\xef\xbf\xbd/x\"]");
  EXPECT_EQ(from_text<std::filesystem::path>("\"/a/b\"").value(), std::filesystem::path("/a/b"));
  EXPECT_EQ(from_text<std::filesystem::path>("1").error(), "invalid type: integer `1`, expected a string at line 1 column 1");
}

// Text that is not UTF-8 is written with U+FFFD for each bad sequence, in values and in map
// keys alike, so the writer's own reader takes it back.
TEST(RecordWriter, InvalidUtf8IsReplacedAndReadsBack) {
  // A sequence cut short counts once: E2 82 gives one U+FFFD and the newline after it survives. An
  // encoded surrogate, ED A0 80, gives three, one per byte. The first literal is split because `b`
  // is a hex digit and would join the escape.
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"a\xff" "b", "\"a\xef\xbf\xbd" "b\""},
      {"\xc3", "\"\xef\xbf\xbd\""},
      {"\xe2\x82\n\xc3\xa9", "\"\xef\xbf\xbd\\n\xc3\xa9\""},
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_text(c.text), c.written);
    // Only success is checked, as the replaced text no longer equals the original.
    EXPECT_TRUE(from_text<std::string>(to_text(c.text))) << to_text(c.text);
    EXPECT_TRUE(from_text<std::vector<std::string>>(to_pretty_text(std::vector<std::string>{c.text})));
  }
  const std::map<std::string, int> keyed{{"k\xfe", 1}};
  EXPECT_EQ(to_text(keyed), "{\"k\xef\xbf\xbd\":1}");
  EXPECT_TRUE((from_text<std::map<std::string, int>>(to_text(keyed))));
}

TEST(RecordWriter, Integers) {
  EXPECT_EQ(to_text(std::uint64_t{18446744073709551615u}), "18446744073709551615");
  // Written as a subtraction because 9223372036854775808 alone does not fit a signed 64-bit
  // literal.
  EXPECT_EQ(to_text(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
  EXPECT_EQ(to_text(std::uint8_t{0}), "0");
  EXPECT_EQ(to_text(std::int32_t{-7}), "-7");
  EXPECT_EQ(to_text(usize{12}), "12");
}

TEST(RecordWriter, RecordsInDeclarationOrderWithNullOrOmittedAbsentValues) {
  EXPECT_EQ(to_text(Presence5{"p", std::nullopt, 3, 4, true}), R"({"p":"p","q":null,"r":3,"s":4,"t":true})");
  // An absent `name` is written as null, while an absent `temperature` leaves its key out.
  EXPECT_EQ(to_text(Defaults{}), R"({"name":null,"model":"","tags":[]})");
  EXPECT_EQ(to_text(Defaults{std::nullopt, "", {}, 0.5}), R"({"name":null,"model":"","tags":[],"temperature":0.5})");
  EXPECT_EQ(to_text(Empty{}), "{}");
  EXPECT_EQ(to_pretty_text(Empty{}), "{}");
}

TEST(RecordWriter, FreeFormObjectsListTheirKeysSorted) {
  // nlohmann turns a braced list of pairs that start with a string into an object, and other lists
  // into arrays.
  nlohmann::json value = {{"zeta", 1}, {"alpha", {{"y", true}, {"b", nullptr}}}, {"Mid", {1.5, -2, "s"}}};
  EXPECT_EQ(to_text(value), R"({"Mid":[1.5,-2,"s"],"alpha":{"b":null,"y":true},"zeta":1})");
}

TEST(RecordWriter, PrettyFormIndentsTwoSpacesPerLevel) {
  nlohmann::json value = nlohmann::json::parse(R"({"a":[1,2],"b":{}})");
  EXPECT_EQ(to_pretty_text(value), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}");
  EXPECT_EQ(to_pretty_text(std::vector<int>{}), "[]");
  EXPECT_EQ(to_pretty_text(Defaults{}), "{\n  \"name\": null,\n  \"model\": \"\",\n  \"tags\": []\n}");
  EXPECT_EQ(to_pretty_text(Phase{"n", FallbackModel{"m"}}),
            "{\n  \"name\": \"n\",\n  \"onFailure\": {\n    \"type\": \"fallback_model\",\n    \"model\": \"m\"\n  }\n}");
}

TEST(RecordWriter, Enums) {
  EXPECT_EQ(to_text(Difficulty::medium), R"("medium")");
  EXPECT_EQ(to_text(std::vector<ArenaMode>{ArenaMode::isolation, ArenaMode::race}), R"(["isolation","race"])");
  // Variants have three layouts: the tag beside the fields in one object, the fields under `data`
  // next to the tag, or, for Shape, a bare string or an object whose single key is the tag.
  EXPECT_EQ(to_text(FailureStrategy{Abort{}}), R"({"type":"abort"})");
  EXPECT_EQ(to_text(FailureStrategy{FallbackModel{"m"}}), R"({"type":"fallback_model","model":"m"})");
  EXPECT_EQ(to_text(Backend{VmBackend{7}}), R"({"type":"firecracker","guestCid":7})");
  EXPECT_EQ(to_text(Message{Event{"e"}}), R"({"type":"Event","data":{"text":"e"}})");
  EXPECT_EQ(to_text(Shape{Retry{}}), R"("none")");
  EXPECT_EQ(to_text(Shape{Point{1, 2}}), R"({"point":{"x":1,"y":2}})");
  EXPECT_EQ(to_text(Shape{std::string("l")}), R"({"label":"l"})");
}

template <class T>
void expect_round_trip(const T& value) {
  for (const auto& text : {to_text(value), to_pretty_text(value)}) {
    auto back = from_text<T>(text);
    // A failed ASSERT leaves this helper before `*back` is read without a value; the calling test
    // still goes on.
    ASSERT_TRUE(back.has_value()) << back.error() << "\n" << text;
    EXPECT_EQ(*back, value) << text;
    auto from_value = from_json<T>(nlohmann::json::parse(text));
    ASSERT_TRUE(from_value.has_value()) << from_value.error();
    EXPECT_EQ(*from_value, value) << text;
  }
}

TEST(RecordWriter, WrittenTextReadsBackToTheSameValue) {
  expect_round_trip(Presence5{"\"\\\n\x01\xc3\xa9", "q", 4294967295u, 0, true});
  expect_round_trip(Defaults{"n", "m", {"a", "", "c"}, 1e-7});
  expect_round_trip(std::vector<FailureStrategy>{Retry{}, Skip{}, Abort{}, FallbackModel{"x"}});
  expect_round_trip(std::vector<Backend>{ContainerBackend{Runtime::podman, "c"}, VmBackend{3}});
  expect_round_trip(std::vector<Message>{Task{"1", "p"}, Event{"e"}, Ping{}});
  expect_round_trip(std::vector<Shape>{Retry{}, Point{-1, 2}, std::string("s")});
  // -0.0 equals 0.0 in this comparison, so the sign is pinned by the written forms in the tests
  // above.
  expect_round_trip(std::map<std::string, std::vector<double>>{
      {"a", {0.1, 1e300, -0.0, 5e-324, 123456789.125, 1e-7, 2.5e15}}, {"", {}}});
  expect_round_trip(std::vector<float>{0.1f, 1e-6f, 3.4028235e38f, 1.17549435e-38f});
  // The last number fits only an unsigned 64-bit integer and must not turn into a float.
  expect_round_trip(nlohmann::json::parse(R"({"a":[1,-2,3.5,"x",null,true,{"b":{}}],"c":18446744073709551615})"));
}

}  // namespace
}  // namespace kestrune::records::testing
