// The codec on hand-made bytes: the forms other encoders use, and input that must be refused.
#include "db/surreal/cbor.h"

#include <gtest/gtest.h>

#include "db/surreal/time_text.h"

namespace kestrune::db::surreal {
namespace {

// Takes ints so that byte values and character literals can be mixed in one list; each is cut to
// eight bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<std::uint8_t> out;
  for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

TEST(Cbor, ReadsTheFormsOtherEncodersWrite) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> input;
    Value expected;
  };
  // The half float 0x4100 has exponent 16 - 15 = 1 and fraction 256/1024, so it is 1.25 * 2 = 2.5.
  // A negative integer stands for -1 - n, so n = 2^64 - 1 gives -2^64; integers outside int64
  // become Decimal, which loses no digits. In the last case the literal is split because the "a"
  // would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"half float", bytes({0xf9, 0x41, 0x00}), Value(2.5)},
      {"single float", bytes({0xfa, 0x3f, 0xc0, 0x00, 0x00}), Value(1.5)},
      {"undefined is none", bytes({0xf7}), Value(None{})},
      {"uint beyond i64", bytes({0x1b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), Value(Decimal{"18446744073709551615"})},
      {"negative beyond i64", bytes({0x3b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), Value(Decimal{"-18446744073709551616"})},
      {"indefinite text", bytes({0x7f, 0x61, 'a', 0x61, 'b', 0xff}), Value("ab")},
      {"indefinite array", bytes({0x9f, 0x01, 0x02, 0xff}), Value(Array{1, 2})},
      {"record id as text", bytes({0xc8, 0x63, 'a', ':', 'b'}), Value(RecordId{"a", "b"})},
      {"datetime as text", bytes({0xc0, 0x74, '1', '9', '7', '0', '-', '0', '1', '-', '0', '1', 'T', '0', '0', ':', '0', '0',
                                  ':', '0', '1', 'Z'}),
       Value(Datetime{1, 0})},
      {"duration as text", bytes({0xcd, 0x64, '1', 'm', '5', 's'}), Value(Duration{65, 0})},
      {"duration with no parts", bytes({0xce, 0x80}), Value(Duration{0, 0})},
      {"invalid UTF-8 replaced", bytes({0x62, 0xff, 'a'}), Value("\xEF\xBF\xBD" "a")},
  };
  for (const Case& c : cases) {
    auto decoded = cbor::decode(c.input);
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
    EXPECT_EQ(*decoded, c.expected) << c.name;
  }
}

TEST(Cbor, RefusesMalformedInput) {
  // 0x81 opens an array of one item, so this is 600 nested arrays around the number 1. It is
  // complete and well formed, and only its depth can be the reason for refusal.
  std::vector<std::uint8_t> deep(600, 0x81);
  deep.push_back(0x01);
  // The oversized array announces 2^63 - 1 items and supplies none, so the decoder must not
  // reserve memory on the word of the header. The map key and trailing byte cases are well-formed
  // CBOR pieces that this decoder still refuses.
  const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
      {"empty", {}},
      {"truncated head", bytes({0x19, 0x01})},
      {"truncated text", bytes({0x65, 'a'})},
      {"array longer than its input", bytes({0x9b, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
      {"map key not text", bytes({0xa1, 0x01, 0x02})},
      {"trailing bytes", bytes({0x01, 0x02})},
      {"unterminated indefinite array", bytes({0x9f, 0x01})},
      {"bad uuid", bytes({0xd8, 0x25, 0x41, 0x00})},
      {"nesting too deep", deep},
      {"reserved head", bytes({0x1c})},
  };
  for (const auto& [name, input] : cases) EXPECT_FALSE(cbor::decode(input)) << name;
}

// What the decoder reads, the encoder writes back in a form the decoder reads again.
TEST(Cbor, WhatIsReadIsWrittenReadably) {
  // Both second counts exceed int64, where a plain integer would be read as a Decimal; inside a
  // duration they must come back as the same seconds.
  for (const Duration duration : {Duration{std::uint64_t{1} << 63, 5}, Duration{~std::uint64_t{0}, 999999999}}) {
    auto decoded = cbor::decode(cbor::encode(Value(duration)));
    ASSERT_TRUE(decoded) << duration.secs << ": " << decoded.error();
    EXPECT_EQ(*decoded, Value(duration));
  }
  // Text forms of a record id, a date-time and a duration, at the deepest nesting the decoder
  // reads: each comes back in its array form, a level deeper.
  const std::vector<std::uint8_t> text_forms[] = {
      bytes({0xc8, 0x63, 't', ':', 'k'}), bytes({0xc0, 0x74, '2', '0', '2', '4', '-', '0', '1', '-', '0', '1', 'T', '0',
                                                 '0', ':', '0', '0', ':', '0', '0', 'Z'}),
      bytes({0xcd, 0x62, '1', 's'})};
  for (const auto& form : text_forms) {
    // Depths 509 and 510 must be readable. At 511 the decoder may refuse, but if it accepts, the
    // result must survive being written and read again.
    for (int arrays : {509, 510, 511}) {
      std::vector<std::uint8_t> input(static_cast<std::size_t>(arrays), 0x81);
      input.insert(input.end(), form.begin(), form.end());
      auto decoded = cbor::decode(input);
      if (arrays < 511) {
        ASSERT_TRUE(decoded) << arrays << " levels: " << decoded.error();
      }
      if (!decoded) continue;
      // The array form is one level deeper than the text that was read, so a value accepted right
      // at the limit could be refused on its second reading.
      auto again = cbor::decode(cbor::encode(*decoded));
      EXPECT_TRUE(again) << arrays << " levels: " << again.error();
    }
  }
}

TEST(Cbor, EveryKindSurvivesARoundTrip) {
  // The values include a negative integer, a date-time before 1970, a record id whose key is an
  // array, a range without an end, and a tagged value that must keep both its number and its
  // content.
  const Value value = Object{
      {"none", None{}}, {"null", Null{}}, {"int", std::int64_t{-9}}, {"float", 0.25}, {"decimal", Decimal{"1.10"}},
      {"bytes", Bytes{{1, 2}}}, {"duration", Duration{3, 4}}, {"datetime", Datetime{-5, 6}},
      {"uuid", Uuid::random_v4()}, {"table", Table{"t"}}, {"record", RecordId{"t", Array{1, "x"}}},
      {"range", Range{{Bound::Kind::Included, 1}, {}}}, {"geometry", Geometry{88, Array{1.0, 2.0}}},
      {"file", FileRef{"b", "/k"}}, {"set", Set{{1}}}, {"other", Tagged{15, "f"}}};
  auto decoded = cbor::decode(cbor::encode(value));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(*decoded, value);
}

TEST(TimeText, Rfc3339AndDurations) {
  // 12:00 at +02:00 is 10:00 UTC, so the offset is subtracted, and the fraction .5 becomes
  // 500000000 nanoseconds.
  EXPECT_EQ(parse_rfc3339("2025-06-01T12:00:00.5+02:00"), (Datetime{1748772000, 500000000}));
  EXPECT_EQ(format_rfc3339(Datetime{253402300799, 999999999}), "9999-12-31T23:59:59.999999999Z");
  // In order: no time, month 13, no offset, and a decimal point without digits.
  for (const char* bad : {"2025-06-01", "2025-13-01T00:00:00Z", "2025-06-01T00:00:00", "2025-06-01T00:00:00.Z"}) {
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
  }
  // Days a month does not have and offsets beyond a day are refused, not rolled over.
  const std::pair<const char*, std::optional<Datetime>> calendar[] = {
      {"2024-02-29T00:00:00Z", Datetime{1709164800, 0}}, {"2000-02-29T00:00:00Z", Datetime{951782400, 0}},
      {"2023-02-29T00:00:00Z", std::nullopt},            {"1900-02-29T00:00:00Z", std::nullopt},
      {"2024-02-30T00:00:00Z", std::nullopt},            {"2025-04-31T00:00:00Z", std::nullopt},
      {"2025-06-31T00:00:00Z", std::nullopt},            {"2025-09-31T00:00:00Z", std::nullopt},
      {"2025-11-31T00:00:00Z", std::nullopt},            {"2025-12-31T00:00:00Z", Datetime{1767139200, 0}},
      {"2025-01-31T00:00:00+23:59", Datetime{1738195260, 0}},
      {"2025-01-31T00:00:00-23:59", Datetime{1738367940, 0}},
      {"2025-01-31T00:00:00+24:00", std::nullopt},       {"2025-01-31T00:00:00+99:59", std::nullopt},
      {"2025-01-31T00:00:00-00:60", std::nullopt},
  };
  for (const auto& [text, expected] : calendar) EXPECT_EQ(parse_rfc3339(text), expected) << text;
  // The parts add up: 3600 + 1800 = 5400 seconds, and 250 ms become 250000000 nanoseconds.
  EXPECT_EQ(parse_duration_text("1h30m250ms"), (Duration{5400, 250000000}));
  EXPECT_EQ(parse_duration_text("2w1d"), (Duration{15 * 86400, 0}));
  // The two bytes before the "s" are the micro sign in UTF-8, so this is 3 microseconds.
  EXPECT_EQ(parse_duration_text("3\xC2\xB5s"), (Duration{0, 3000}));
  // In order: no text, a number without a unit, an unknown unit, and a unit without a number.
  for (const char* bad : {"", "5", "1x", "h"}) EXPECT_FALSE(parse_duration_text(bad)) << bad;
}

}  // namespace
}  // namespace kestrune::db::surreal
