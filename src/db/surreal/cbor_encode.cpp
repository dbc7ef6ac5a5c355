/*
 * Appends the CBOR form of a Value to a byte buffer. encode_to() visits the variant with an
 * Encoder, whose overloads write a head and then the payload, going back through encode_to() for
 * nested values. All of them append to the same buffer, so the order of calls is the order on the
 * wire. Lengths and counts are written up front; the indefinite forms are not used.
 */
#include <bit>
#include <cstring>

#include "db/surreal/cbor.h"

namespace kestrune::db::surreal::cbor {
namespace {

// The values are CBOR's major types, which head() shifts into the top three bits of the first
// byte.
enum Major : std::uint8_t {
  kUnsigned = 0,
  kNegative = 1,
  kByteString = 2,
  kTextString = 3,
  kArray = 4,
  kMap = 5,
  kTag = 6,
  kSimple = 7,
};

void head(std::vector<std::uint8_t>& out, Major major, std::uint64_t argument) {
  const auto type = static_cast<std::uint8_t>(major << 5);
  if (argument < 24) {
    out.push_back(static_cast<std::uint8_t>(type | argument));
    return;
  }
  // Picks the smallest of the four argument sizes that holds the number. As an unsigned integer
  // 500 needs two bytes: 19 01 F4.
  int size = argument <= 0xff ? 1 : argument <= 0xffff ? 2 : argument <= 0xffffffffULL ? 4 : 8;
  out.push_back(static_cast<std::uint8_t>(type | (size == 1 ? 24 : size == 2 ? 25 : size == 4 ? 26 : 27)));
  for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(argument >> (8 * i)));
}

void text(std::vector<std::uint8_t>& out, std::string_view value) {
  head(out, kTextString, value.size());
  out.insert(out.end(), value.begin(), value.end());
}

void integer(std::vector<std::uint8_t>& out, std::int64_t value) {
  if (value >= 0) {
    head(out, kUnsigned, static_cast<std::uint64_t>(value));
  } else {
    // CBOR stores a negative n as -1 - n, so -10 is written as 9. Adding 1 before negating keeps
    // the smallest int64 from overflowing.
    head(out, kNegative, static_cast<std::uint64_t>(-(value + 1)));
  }
}

void bound(std::vector<std::uint8_t>& out, const Bound& value) {
  switch (value.kind) {
    case Bound::Kind::Unbounded:
      // An open end is written as null, which the decoder's bound() accepts as no bound.
      out.push_back(0xf6);
      return;
    case Bound::Kind::Included:
      head(out, kTag, kTagBoundIncluded);
      break;
    case Bound::Kind::Excluded:
      head(out, kTag, kTagBoundExcluded);
      break;
  }
  // Both remaining kinds must carry a value, as it is dereferenced without a test.
  encode_to(out, *value.value);
}

struct Encoder {
  std::vector<std::uint8_t>& out;

  // NONE is its tag around a null, which keeps it distinct from the bare null written for Null.
  void operator()(const None&) const {
    head(out, kTag, kTagNone);
    out.push_back(0xf6);
  }
  void operator()(const Null&) const { out.push_back(0xf6); }
  void operator()(bool value) const { out.push_back(value ? 0xf5 : 0xf4); }
  void operator()(std::int64_t value) const { integer(out, value); }
  // A number that a 32-bit float holds exactly goes out in that form (CBOR's preferred
  // serialization): the engine reads back the very same double, and an embedding's numbers,
  // floats to begin with, take 5 bytes each instead of 9.
  void operator()(double value) const {
    const auto narrow = static_cast<float>(value);
    // Comparing bits also lets a NaN that survives the round trip use the short form, which ==
    // would refuse. 1.5 goes out as FA 3F C0 00 00, while 0.1 changes when narrowed and takes the
    // long form.
    if (std::bit_cast<std::uint64_t>(static_cast<double>(narrow)) == std::bit_cast<std::uint64_t>(value)) {
      const auto bits = std::bit_cast<std::uint32_t>(narrow);
      out.push_back(0xfa);
      for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
      return;
    }
    out.push_back(0xfb);
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  void operator()(const Decimal& value) const {
    head(out, kTag, kTagDecimal);
    text(out, value.text);
  }
  void operator()(const std::string& value) const { text(out, value); }
  void operator()(const Bytes& value) const {
    head(out, kByteString, value.data.size());
    out.insert(out.end(), value.data.begin(), value.data.end());
  }
  void operator()(const Duration& value) const {
    head(out, kTag, kTagDuration);
    head(out, kArray, 2);
    // Seconds of a duration are unsigned and may exceed the int64 range, so they go to head()
    // directly. A Datetime's seconds can be negative and need integer().
    head(out, kUnsigned, value.secs);
    head(out, kUnsigned, value.nanos);
  }
  void operator()(const Datetime& value) const {
    head(out, kTag, kTagDatetime);
    head(out, kArray, 2);
    integer(out, value.secs);
    head(out, kUnsigned, value.nanos);
  }
  void operator()(const Uuid& value) const {
    head(out, kTag, kTagUuid);
    head(out, kByteString, value.bytes.size());
    out.insert(out.end(), value.bytes.begin(), value.bytes.end());
  }
  void operator()(const Table& value) const {
    head(out, kTag, kTagTable);
    text(out, value.name);
  }
  void operator()(const RecordId& value) const {
    head(out, kTag, kTagRecordId);
    head(out, kArray, 2);
    // The array form keeps the key's own type; the text form would be read back with a text key.
    text(out, value.table);
    encode_to(out, *value.key);
  }
  void operator()(const Range& value) const {
    head(out, kTag, kTagRange);
    head(out, kArray, 2);
    bound(out, value.begin);
    bound(out, value.end);
  }
  void operator()(const Geometry& value) const {
    head(out, kTag, value.tag);
    encode_to(out, *value.content);
  }
  void operator()(const FileRef& value) const {
    head(out, kTag, kTagFile);
    head(out, kArray, 2);
    text(out, value.bucket);
    text(out, value.key);
  }
  void operator()(const Tagged& value) const {
    head(out, kTag, value.tag);
    encode_to(out, *value.content);
  }
  void operator()(const Array& value) const {
    head(out, kArray, value.size());
    for (const Value& item : value) encode_to(out, item);
  }
  void operator()(const Object& value) const {
    head(out, kMap, value.size());
    for (const auto& [key, item] : value) {
      text(out, key);
      encode_to(out, item);
    }
  }
  void operator()(const Set& value) const {
    // A set is its tag around a plain array, so the Array overload writes the items.
    head(out, kTag, kTagSet);
    (*this)(value.items);
  }
};

}  // namespace

// The visitor holds a reference to `out`, so nested calls extend the caller's buffer without
// building temporaries.
void encode_to(std::vector<std::uint8_t>& out, const Value& value) { std::visit(Encoder{out}, value.v); }

std::vector<std::uint8_t> encode(const Value& value) {
  std::vector<std::uint8_t> out;
  encode_to(out, value);
  return out;
}

}  // namespace kestrune::db::surreal::cbor
