/*
 * Reads one CBOR item, nested values included, from a byte span and builds the matching Value. The
 * decoder walks the input once with a cursor: item() reads a head and branches on its major type,
 * calling itself for array items, map members and tag contents. tagged() decodes the content first
 * and then checks that it has the shape its tag requires. Integers outside the signed 64-bit range
 * become Decimal text, and the first error ends the decoding.
 */
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "db/surreal/cbor.h"
#include "db/surreal/time_text.h"

namespace kestrune::db::surreal::cbor {
namespace {

// The outermost item is at depth 0 and each container or tag adds one, so depth 512 is still read
// and 513 is refused. This bounds the recursion of item(), and with it the stack.
constexpr int kMaxDepth = 512;
// For integers this value stays an ordinary argument: read_head refuses an indefinite length on
// them, so 2^64 - 1 there is a real number.
constexpr std::uint64_t kIndefinite = std::numeric_limits<std::uint64_t>::max();

// Text from the wire with every invalid UTF-8 sequence replaced by U+FFFD, so that later JSON
// output never meets bytes it cannot write.
std::string valid_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    // The lead byte's high bits give the sequence length: 0xC3 starts two bytes, 0xE2 three, 0xF0
    // four. A continuation byte, or 0xF8 and above, gives 0 and counts as invalid.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    // A sequence running past the end clears `ok` here, which keeps the loop below from reading
    // beyond the input.
    bool ok = length != 0 && i + length <= in.size();
    std::uint32_t code = length == 1 ? c : length == 2 ? c & 0x1f : length == 3 ? c & 0x0f : c & 0x07;
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(in[i + k]);
      ok = (next >> 6) == 0x2;
      code = (code << 6) | (next & 0x3f);
    }
    if (ok) {
      static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
      // Refuses overlong forms, surrogates and codes above U+10FFFF. C0 80, for example, decodes
      // to 0, which is below the two-byte minimum of 0x80.
      ok = code >= kMinimum[length] && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
    }
    if (ok) {
      out.append(in.substr(i, length));
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");
      // Steps over one byte, not the expected length, so that good text after a broken lead
      // survives: E2 41 becomes U+FFFD followed by `A`.
      ++i;
    }
  }
  return out;
}

Value big_integer(bool negative, std::uint64_t magnitude) {
  // -1 - n for negatives: the digits of n + 1, which may not fit in 64 bits.
  if (!negative) return Decimal{std::to_string(magnitude)};
  // 128 bits keep the + 1 from wrapping: a magnitude of 2^64 - 1 gives "-18446744073709551616".
  // The value is at least 1, so the loop below yields at least one digit.
  unsigned __int128 value = static_cast<unsigned __int128>(magnitude) + 1;
  std::string digits;
  while (value > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  }
  return Decimal{"-" + digits};
}

// Splits the half float into 1 sign, 5 exponent and 10 mantissa bits. 0x3C00 has exponent 15 and
// mantissa 0, so the result is 1024 * 2^-10 = 1.
double half_to_double(std::uint16_t half) {
  const int exponent = (half >> 10) & 0x1f;
  const int mantissa = half & 0x3ff;
  double value;
  if (exponent == 0) {
    // Exponent 0 marks zero and the subnormals, which have no implicit leading bit; the 1024 added
    // in the next case is that bit.
    value = std::ldexp(mantissa, -24);
  } else if (exponent != 31) {
    value = std::ldexp(mantissa + 1024, exponent - 25);
  } else {
    value = mantissa == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
  }
  return (half & 0x8000) ? -value : value;
}

// A decoder serves one run(). While decoding goes on, at_ never exceeds the input size, and the
// subtractions `bytes_.size() - at_` rely on that to avoid wrapping.
class Decoder {
 public:
  explicit Decoder(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::expected<Value, std::string> run() {
    auto value = item(0);
    if (!value) return value;
    if (at_ != bytes_.size()) return std::unexpected("CBOR: trailing bytes after the value");
    return value;
  }

 private:
  using Result = std::expected<Value, std::string>;

  static std::unexpected<std::string> fault(std::string what) { return std::unexpected("CBOR: " + what); }

  // Reads `count` bytes, most significant first: 01 00 gives 256. When too few are left it returns
  // false and moves nothing.
  bool take(std::size_t count, std::uint64_t& out) {
    if (bytes_.size() - at_ < count) return false;
    out = 0;
    for (std::size_t i = 0; i < count; ++i) out = out << 8 | bytes_[at_ + i];
    at_ += count;
    return true;
  }

  // Reads one head; `argument` is kIndefinite for an indefinite length.
  std::expected<std::pair<int, std::uint64_t>, std::string> read_head() {
    if (at_ >= bytes_.size()) return fault("truncated input");
    const std::uint8_t initial = bytes_[at_++];
    // Kept for simple(), which cannot tell from the argument alone whether it was a float's bits
    // or a small number.
    last_info_ = initial & 0x1f;
    const int major = initial >> 5;
    const int info = initial & 0x1f;
    std::uint64_t argument = static_cast<std::uint64_t>(info);
    if (info >= 24 && info <= 27) {
      // The information values 24, 25, 26 and 27 announce an argument of 1, 2, 4 and 8 bytes.
      if (!take(std::size_t{1} << (info - 24), argument)) return fault("truncated head");
    } else if (info == 31) {
      // Major type 7 with information 31 is the break byte and passes this test. If one turns up
      // where an item is due, such as between a map key and its value, simple() rejects it.
      if (major == 0 || major == 1 || major == 6) return fault("indefinite length on a number or tag");
      argument = kIndefinite;
    } else if (info > 27) {
      return fault("reserved additional information");
    }
    return std::pair{major, argument};
  }

  // Only looks at the byte; the caller has to step over it. At the end of the input this is false,
  // so a loop waiting for the break goes on to a read that fails as truncated.
  bool at_break() const { return at_ < bytes_.size() && bytes_[at_] == 0xff; }

  std::expected<std::string, std::string> string_bytes(int major, std::uint64_t length, int depth) {
    if (length != kIndefinite) {
      if (bytes_.size() - at_ < length) return fault("truncated string");
      std::string out(reinterpret_cast<const char*>(bytes_.data() + at_), static_cast<std::size_t>(length));
      at_ += static_cast<std::size_t>(length);
      return out;
    }
    std::string out;
    while (!at_break()) {
      auto chunk = read_head();
      if (!chunk) return std::unexpected(chunk.error());
      // Chunks must have the type of the whole string and a definite length. The recursive call
      // below therefore goes just one level deep.
      if (chunk->first != major || chunk->second == kIndefinite) return fault("bad chunk in an indefinite string");
      auto part = string_bytes(major, chunk->second, depth);
      if (!part) return part;
      out += *part;
    }
    if (at_ >= bytes_.size()) return fault("unterminated indefinite string");
    ++at_;
    return out;
  }

  // Decodes the item at the cursor. Contents are read at depth + 1, and any failure inside them is
  // returned as it is, dropping the partly built container.
  Result item(int depth) {
    if (depth > kMaxDepth) return fault("nesting too deep");
    auto parsed = read_head();
    if (!parsed) return std::unexpected(parsed.error());
    auto [major, argument] = *parsed;
    switch (major) {
      case 0:
        if (argument > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return big_integer(false, argument);
        }
        return static_cast<std::int64_t>(argument);
      case 1:
        // An argument n stands for -1 - n, so 9 means -10. Up to n = 2^63 - 1 the result fits, the
        // last one being the smallest int64; beyond that it becomes digits.
        if (argument > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return big_integer(true, argument);
        }
        return -1 - static_cast<std::int64_t>(argument);
      case 2: {
        auto raw = string_bytes(2, argument, depth);
        if (!raw) return std::unexpected(raw.error());
        return Bytes{std::vector<std::uint8_t>(raw->begin(), raw->end())};
      }
      case 3: {
        auto raw = string_bytes(3, argument, depth);
        if (!raw) return std::unexpected(raw.error());
        // The check runs on the joined chunks, so a character split between two chunks is kept
        // whole.
        return valid_utf8(*raw);
      }
      case 4: {
        Array items;
        if (argument != kIndefinite) {
          // Every item takes at least one byte, so a count beyond the input is a lie.
          if (argument > bytes_.size() - at_) return fault("array longer than its input");
          // The count was checked against the bytes left, so a false one cannot ask for memory far
          // out of proportion to the input.
          items.reserve(static_cast<std::size_t>(argument));
        }
        for (std::uint64_t i = 0; argument == kIndefinite ? !at_break() : i < argument; ++i) {
          auto next = item(depth + 1);
          if (!next) return next;
          items.push_back(std::move(*next));
        }
        // Steps over the break that ended the loop.
        if (argument == kIndefinite && at_++ >= bytes_.size()) return fault("unterminated array");
        return items;
      }
      case 5: {
        Object members;
        if (argument != kIndefinite && argument > bytes_.size() - at_) return fault("map longer than its input");
        for (std::uint64_t i = 0; argument == kIndefinite ? !at_break() : i < argument; ++i) {
          auto key = item(depth + 1);
          if (!key) return key;
          auto* name = key->get_if<std::string>();
          if (!name) return fault("map key is not text");
          auto value = item(depth + 1);
          if (!value) return value;
          // When a key occurs twice, the later value replaces the earlier one.
          members.insert_or_assign(std::move(*name), std::move(*value));
        }
        if (argument == kIndefinite && at_++ >= bytes_.size()) return fault("unterminated map");
        return members;
      }
      case 6:
        return tagged(argument, depth);
      default:
        return simple(argument);
    }
  }

  Result simple(std::uint64_t argument) {
    const int info = last_info_;
    // The float widths must be tested before the argument is read as a simple value: F9 00 14 is a
    // tiny half float whose bits equal 20, which the switch below would take for false.
    if (info == 25) return half_to_double(static_cast<std::uint16_t>(argument));
    if (info == 26) return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(argument)));
    if (info == 27) return std::bit_cast<double>(argument);
    switch (argument) {
      case 20:
        return false;
      case 21:
        return true;
      case 22:
        return Null{};
      case 23:
        return None{};
      default:
        return fault("unsupported simple value " + std::to_string(argument));
    }
  }

  // Accepts int64 values from 0 up; floats, decimals and negative numbers give nullopt.
  static std::optional<std::uint64_t> whole(const Value& value) {
    if (auto* number = value.get_if<std::int64_t>(); number && *number >= 0) return static_cast<std::uint64_t>(*number);
    return std::nullopt;
  }

  // A whole number from 0 to 2^64 - 1: above 2^63 - 1 it was read as a big integer's digits.
  static std::optional<std::uint64_t> unsigned_whole(const Value& value) {
    if (auto small = whole(value)) return small;
    const auto* digits = value.get_if<Decimal>();
    // Zero itself arrives as an int64 and was handled above, so digits starting with 0 are not a
    // form big_integer() writes.
    if (!digits || digits->text.empty() || digits->text[0] == '0') return std::nullopt;
    std::uint64_t out = 0;
    const char* end = digits->text.data() + digits->text.size();
    auto [at, error] = std::from_chars(digits->text.data(), end, out);
    // The whole text must be consumed and fit: "1.5" stops early at the point, and 2^64 is out of
    // range.
    if (error != std::errc() || at != end) return std::nullopt;
    return out;
  }

  // [seconds, nanoseconds] with either part allowed to be missing, as the server writes them.
  static bool pair_parts(const Value& content, std::int64_t& secs, std::uint32_t& nanos, bool allow_negative) {
    const auto* parts = content.get_if<Array>();
    if (!parts || parts->size() > 2) return false;
    // An omitted part counts as zero: [] is 0 s, [5] is 5 s and 0 ns.
    secs = 0;
    nanos = 0;
    if (!parts->empty()) {
      const auto* s = (*parts)[0].get_if<std::int64_t>();
      if (!s || (!allow_negative && *s < 0)) return false;
      secs = *s;
    }
    if (parts->size() == 2) {
      auto n = whole((*parts)[1]);
      if (!n || *n >= 1000000000ULL) return false;
      nanos = static_cast<std::uint32_t>(*n);
    }
    return true;
  }

  // Null or NONE means no bound. Tags 50 and 51 have no case of their own in tagged(), so they
  // arrive here as generic Tagged values.
  std::expected<Bound, std::string> bound(const Value& value) {
    if (value.is<Null>() || value.is<None>()) return Bound{};
    if (const auto* tagged_bound = value.get_if<Tagged>()) {
      if (tagged_bound->tag == kTagBoundIncluded) return Bound{Bound::Kind::Included, *tagged_bound->content};
      if (tagged_bound->tag == kTagBoundExcluded) return Bound{Bound::Kind::Excluded, *tagged_bound->content};
    }
    return std::unexpected("CBOR: bad range bound");
  }

  // Turns a tag and its content into the matching type. The content is decoded before the tag is
  // looked at, so broken content fails under any tag, even one whose content is then ignored.
  Result tagged(std::uint64_t tag, int depth) {
    auto content = item(depth + 1);
    if (!content) return content;
    // These text forms are written back in the array form, whose parts sit one level deeper:
    // what is read must be writable within the same limit.
    const bool text_of_array_form = (tag == kTagRecordId || tag == kTagDatetimeText || tag == kTagDurationText) &&
                                    content->is<std::string>();
    // A tag at depth 511 shows why: its text sits at 512 and is readable, but the parts of the
    // array form would sit at 513.
    if (text_of_array_form && depth + 2 > kMaxDepth) return fault("nesting too deep");
    Value& c = *content;
    switch (tag) {
      case kTagNone:
        return None{};
      case kTagTable:
        if (auto* name = c.get_if<std::string>()) return Table{std::move(*name)};
        return fault("table name is not text");
      case kTagRecordId: {
        if (auto* parts = c.get_if<Array>(); parts && parts->size() == 2 && (*parts)[0].is<std::string>()) {
          return RecordId{std::move(*(*parts)[0].get_if<std::string>()), std::move((*parts)[1])};
        }
        if (auto* text = c.get_if<std::string>()) {
          // Splits at the first colon and keeps the key as text: "person:a:b" has the key "a:b",
          // and "person:1" has the text "1", not a number.
          auto colon = text->find(':');
          if (colon == std::string::npos) return fault("record id text without a table");
          return RecordId{text->substr(0, colon), Value(text->substr(colon + 1))};
        }
        return fault("bad record id");
      }
      case kTagUuidText:
        if (auto* text = c.get_if<std::string>()) {
          if (auto uuid = Uuid::parse(*text)) return *uuid;
        }
        return fault("bad UUID text");
      case kTagUuid:
        // The copy below takes exactly 16 bytes, so no other length may pass.
        if (auto* raw = c.get_if<Bytes>(); raw && raw->data.size() == 16) {
          Uuid uuid;
          std::memcpy(uuid.bytes.data(), raw->data.data(), 16);
          return uuid;
        }
        return fault("bad UUID bytes");
      case kTagDecimal:
        if (auto* text = c.get_if<std::string>()) return Decimal{std::move(*text)};
        return fault("decimal is not text");
      case kTagDatetimeText:
        if (auto* text = c.get_if<std::string>()) {
          if (auto instant = parse_rfc3339(*text)) return *instant;
        }
        return fault("bad date-time text");
      case kTagDatetime: {
        Datetime instant;
        if (pair_parts(c, instant.secs, instant.nanos, true)) return instant;
        return fault("bad date-time");
      }
      case kTagDurationText:
        if (auto* text = c.get_if<std::string>()) {
          if (auto duration = parse_duration_text(*text)) return *duration;
        }
        return fault("bad duration text");
      case kTagDuration: {
        // The seconds are unsigned 64-bit, so 2^63 s and more arrive as a big integer.
        const auto* parts = c.get_if<Array>();
        if (!parts || parts->size() > 2) return fault("bad duration");
        Duration duration;
        if (!parts->empty()) {
          auto secs = unsigned_whole((*parts)[0]);
          if (!secs) return fault("bad duration");
          duration.secs = *secs;
        }
        if (parts->size() == 2) {
          auto nanos = whole((*parts)[1]);
          if (!nanos || *nanos >= 1000000000ULL) return fault("bad duration");
          duration.nanos = static_cast<std::uint32_t>(*nanos);
        }
        return duration;
      }
      case kTagRange: {
        auto* parts = c.get_if<Array>();
        if (!parts || parts->size() != 2) return fault("bad range");
        auto begin = bound((*parts)[0]);
        if (!begin) return std::unexpected(begin.error());
        auto end = bound((*parts)[1]);
        if (!end) return std::unexpected(end.error());
        return Range{std::move(*begin), std::move(*end)};
      }
      case kTagFile: {
        auto* parts = c.get_if<Array>();
        if (parts && parts->size() == 2 && (*parts)[0].is<std::string>() && (*parts)[1].is<std::string>()) {
          return FileRef{*(*parts)[0].get_if<std::string>(), *(*parts)[1].get_if<std::string>()};
        }
        return fault("bad file reference");
      }
      case kTagSet:
        if (auto* items = c.get_if<Array>()) return Set{std::move(*items)};
        return fault("set is not an array");
      default:
        // The content of a geometry is kept as decoded, without a check of its shape.
        if (tag >= kTagGeometryFirst && tag <= kTagGeometryLast) return Geometry{tag, std::move(c)};
        // Unknown tags are kept with their content, so the encoder can write them back; range
        // bounds also depend on this case.
        return Tagged{tag, std::move(c)};
    }
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  int last_info_ = 0;  // additional information of the head read last
};

}  // namespace

std::expected<Value, std::string> decode(std::span<const std::uint8_t> bytes) { return Decoder(bytes).run(); }

}  // namespace kestrune::db::surreal::cbor
