/*
 * Parses JSON text through one cursor, pos_, shared by all the reading methods. For a container,
 * next reports the kind with the cursor still on the bracket; the enter call steps over it,
 * more_elements or next_key then precedes each child, and a leave or end call closes it. next_key
 * leaves its colon pending for the value read that follows. A failure returns false and stores a
 * message with an offset, which error_text turns into line and column. skip_value keeps its own
 * nesting stack, while read_json and buffer recurse through the same calls a decoder uses.
 */
#include "records/text_source.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "records/error_text.h"
#include "records/plain_bytes.h"

namespace kestrune::records::detail {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The -1 for a non-hex character must be tested before the result is cast to an unsigned type.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr const char* kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";

}  // namespace

// Returns false so that a caller can record the error and return in one statement. The offset
// counts bytes from the start of the text up to and including the offending one, so a bad byte at
// index 4 is stored as 5.
bool TextSource::fail_at(std::size_t offset, std::string message) {
  error.message = std::move(message);
  error.positioned = true;
  error.offset = offset;
  return false;
}

void TextSource::fail_at_value_start(std::string message) { fail_at(value_start_ + 1, std::move(message)); }

std::string TextSource::error_text() const {
  if (!error.positioned) return error.message;
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < error.offset && i < n_; ++i) {
    if (p_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return error.message + " at line " + std::to_string(line) + " column " +
         std::to_string(error.offset - line_start);
}

bool TextSource::finish() {
  skip_whitespace();
  if (pos_ < n_) return fail_peek("trailing characters");
  return true;
}

bool TextSource::before_value() {
  // The flag is set by next_key. Checking the colon this late keeps the cursor right behind the
  // key until its value is read, so an error raised about the key itself stands there.
  if (!colon_pending_) return true;
  colon_pending_ = false;
  skip_whitespace();
  if (pos_ == n_) return fail_at(n_, "EOF while parsing an object");
  if (p_[pos_] != ':') return fail_peek("expected `:`");
  ++pos_;
  return true;
}

bool TextSource::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (pos_ == n_) return fail_at(n_, "EOF while parsing a value");
    // The cursor moves before the comparison, so the offset includes the mismatched byte: "nuLl"
    // fails with offset 3. The byte after a complete word is not examined here; whatever reads
    // next has to accept it.
    if (p_[pos_++] != expected) return fail_at(pos_, "expected ident");
  }
  return true;
}

bool TextSource::next(Value& v) {
  if (!before_value()) return false;
  skip_whitespace();
  if (pos_ == n_) return fail_at(n_, "EOF while parsing a value");
  // Kept for fail_at_value_start, which can then point at the value even after the cursor has
  // moved past it.
  value_start_ = pos_;
  switch (p_[pos_]) {
    case 'n':
      ++pos_;
      v.kind = Kind::null;
      return parse_ident("ull");
    case 't':
      ++pos_;
      v.kind = Kind::boolean;
      v.boolean = true;
      return parse_ident("rue");
    case 'f':
      ++pos_;
      v.kind = Kind::boolean;
      v.boolean = false;
      return parse_ident("alse");
    case '"':
      ++pos_;
      v.kind = Kind::string;
      // The text may be a view into scratch_, which a later string with an escape overwrites, so
      // it has to be used or copied before reading on.
      return parse_string(scratch_, v.text);
    case '[':
      v.kind = Kind::array;
      return true;
    case '{':
      v.kind = Kind::object;
      return true;
    default:
      if (p_[pos_] == '-' || is_digit(p_[pos_])) return parse_number(v);
      return fail_peek("expected value");
  }
}

bool TextSource::take_null(bool& was_null) {
  if (!before_value()) return false;
  skip_whitespace();
  // Only the first letter decides. Otherwise the cursor stays on the value with its colon already
  // consumed, and a following next reads it as usual. End of input also counts as not null here,
  // leaving the error to that next call.
  was_null = pos_ < n_ && p_[pos_] == 'n';
  if (!was_null) return true;
  value_start_ = pos_++;
  return parse_ident("ull");
}

// Integers without fraction or exponent that fit 64 bits keep an integer kind; every other
// number is a 64-bit float.
bool TextSource::parse_number(Value& v) {
  // The start, sign included, is kept because the from_chars fallback rereads the whole number.
  const std::size_t start = pos_;
  const bool negative = p_[pos_] == '-';
  if (negative) ++pos_;
  if (pos_ == n_) return fail_at(n_, "EOF while parsing a value");
  std::uint64_t magnitude = 0;
  bool overflow = false;
  // A leading zero must stand alone: "0" and "0.5" pass, "01" fails at the 1.
  if (p_[pos_] == '0') {
    ++pos_;
    if (pos_ < n_ && is_digit(p_[pos_])) return fail_peek("invalid number");
  } else if (is_digit(p_[pos_])) {
    // Nineteen digits always fit 64 bits; only longer numbers need the overflow check.
    const std::size_t unchecked_end = pos_ + std::min<std::size_t>(19, n_ - pos_);
    for (; pos_ < unchecked_end && is_digit(p_[pos_]); ++pos_)
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(p_[pos_] - '0');
    for (; pos_ < n_ && is_digit(p_[pos_]); ++pos_) {
      auto digit = static_cast<std::uint64_t>(p_[pos_] - '0');
      // The test avoids computing a product that would wrap. With magnitude 1844674407370955161 a
      // next digit 5 still fits and gives UINT64_MAX, while a 6 sets overflow. From then on
      // magnitude is not used for the result; from_chars rereads the text.
      if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
      else magnitude = magnitude * 10 + digit;
    }
  } else {
    return fail_peek("invalid number");
  }
  const std::size_t integer_end = pos_;
  bool is_float = overflow;
  // A decimal whose digits fit 2^53 with at most 22 of them after the point is the quotient of two
  // exact doubles, which division rounds correctly: the same value from_chars gives, found faster.
  constexpr std::uint64_t kExactDigits = std::uint64_t{1} << 53;
  std::uint64_t digits = magnitude;
  bool exact = !overflow && magnitude < kExactDigits;
  int fraction_digits = 0;
  if (pos_ < n_ && p_[pos_] == '.') {
    ++pos_;
    if (pos_ == n_) return fail_at(n_, "EOF while parsing a value");
    if (!is_digit(p_[pos_])) return fail_peek("invalid number");
    for (; pos_ < n_ && is_digit(p_[pos_]); ++pos_) {
      // Once the fast path is ruled out the digits are still stepped over, since the syntax check
      // and the end position depend on them.
      if (!exact) continue;
      digits = digits * 10 + static_cast<std::uint64_t>(p_[pos_] - '0');
      // For "12.5" digits goes from 12 to 125 with fraction_digits 1, and the result is 125 / 10.
      // The limit of 22 also keeps fraction_digits within the bounds of kPowers.
      exact = digits < kExactDigits && ++fraction_digits <= 22;
    }
    is_float = true;
  }
  std::int64_t exponent = 0;
  bool exponent_negative = false;
  if (pos_ < n_ && (p_[pos_] == 'e' || p_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < n_ && (p_[pos_] == '+' || p_[pos_] == '-')) exponent_negative = p_[pos_++] == '-';
    if (pos_ == n_) return fail_at(n_, "EOF while parsing a value");
    if (!is_digit(p_[pos_])) return fail_peek("invalid number");
    for (; pos_ < n_ && is_digit(p_[pos_]); ++pos_)
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (p_[pos_] - '0');
    is_float = true;
  }
  if (!is_float) {
    if (!negative) {
      v.kind = Kind::unsigned_integer;
      v.u = magnitude;
      return true;
    }
    // "-0" is left to the floating path because an integer would lose its sign. Below -2^63 the
    // number does not fit a signed integer and becomes a double as well.
    if (magnitude != 0 && magnitude <= (std::uint64_t{1} << 63)) {
      v.kind = Kind::signed_integer;
      // The subtraction is done in unsigned arithmetic, so a magnitude of 2^63 wraps to itself and
      // converts to the smallest int64_t without a signed overflow.
      v.i = static_cast<std::int64_t>(0 - magnitude);
      return true;
    }
  }
  v.kind = Kind::floating;
  // A written exponent other than zero goes to from_chars, because the division only accounts for
  // the digits after the point.
  if (exact && is_float && exponent == 0) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double value = static_cast<double>(digits) / kPowers[fraction_digits];
    v.f = negative ? -value : value;
    return true;
  }
  auto [end, ec] = std::from_chars(p_ + start, p_ + pos_, v.f);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Too large fails; too small becomes zero. Decide by the exponent of the first non-zero digit.
    std::int64_t first_digit_exponent = 0;
    // For "1e400" the first non-zero digit has exponent 0, plus 400 makes it positive and the
    // number is refused. For "0.001e-400" two zeros follow the point, giving -3, then -403, so the
    // result is zero.
    std::size_t i = start + (negative ? 1 : 0);
    std::size_t leading_zeros = 0;
    while (i < integer_end && p_[i] == '0') ++i;
    if (i < integer_end) {
      first_digit_exponent = static_cast<std::int64_t>(integer_end - i) - 1;
    } else if (integer_end < n_ && p_[integer_end] == '.') {
      for (i = integer_end + 1; i < n_ && p_[i] == '0'; ++i) ++leading_zeros;
      first_digit_exponent = -static_cast<std::int64_t>(leading_zeros) - 1;
    }
    first_digit_exponent += exponent_negative ? -exponent : exponent;
    if (first_digit_exponent > 0) return fail_at(pos_, "number out of range");
    // The sign survives underflow, so a tiny negative number becomes -0.0.
    v.f = negative ? -0.0 : 0.0;
  }
  return true;
}

// A skipped number is only checked for its syntax: its size does not matter.
bool TextSource::skip_number() {
  Value ignored;
  if (parse_number(ignored)) return true;
  // This text must match the message set in parse_number exactly, or skipping would start to
  // refuse large numbers. That error is raised after the whole number has been read, so the cursor
  // already stands behind it and clearing the error is enough to go on.
  if (error.message != "number out of range") return false;
  error = Error{};
  return true;
}

// Checks the multi-byte UTF-8 sequence that starts at pos_ and steps past it.
bool TextSource::valid_utf8_sequence() {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(p_[i]); };
  const unsigned char lead = byte(pos_);
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms; bytes 0x80 to
  // 0xBF are continuation bytes and cannot start a sequence.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed second byte keeps out encodings that have the right shape but no valid meaning:
    // overlong forms after 0xE0 and 0xF0, surrogates after 0xED, and values above U+10FFFF after
    // 0xF4. For example, E0 80 80 fails at its second byte because 0x80 is below 0xA0.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return fail_peek("invalid unicode code point");
  }
  for (int k = 1; k < length; ++k) {
    std::size_t i = pos_ + k;
    if (i >= n_) return fail_at(n_, "EOF while parsing a string");
    unsigned char c = byte(i);
    bool ok = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
    if (!ok) return fail_at(i + 1, "invalid unicode code point");
  }
  // The cursor moves only after the whole sequence has passed; on a failure it still stands on the
  // lead byte.
  pos_ += length;
  return true;
}

bool TextSource::parse_escape(std::string& scratch) {
  // pos_ is at the backslash.
  ++pos_;
  if (pos_ == n_) return fail_at(n_, "EOF while parsing a string");
  char c = p_[pos_++];
  switch (c) {
    case '"': scratch.push_back('"'); return true;
    case '\\': scratch.push_back('\\'); return true;
    case '/': scratch.push_back('/'); return true;
    case 'b': scratch.push_back('\b'); return true;
    case 'f': scratch.push_back('\f'); return true;
    case 'n': scratch.push_back('\n'); return true;
    case 'r': scratch.push_back('\r'); return true;
    case 't': scratch.push_back('\t'); return true;
    case 'u': break;
    default: return fail_at(pos_, "invalid escape");
  }
  auto read_hex = [&](std::uint32_t& code) {
    code = 0;
    for (int k = 0; k < 4; ++k) {
      if (pos_ == n_) return fail_at(n_, "EOF while parsing a string");
      int h = hex_value(p_[pos_++]);
      if (h < 0) return fail_at(pos_, "invalid escape");
      code = code * 16 + static_cast<std::uint32_t>(h);
    }
    return true;
  };
  std::uint32_t code = 0;
  if (!read_hex(code)) return false;
  // A low surrogate is only valid as the second half of a pair, which is read further down, so
  // meeting one first is an error.
  if (code >= 0xDC00 && code <= 0xDFFF) return fail_at(pos_, "lone leading surrogate in hex escape");
  if (code >= 0xD800 && code <= 0xDBFF) {
    if (pos_ == n_) return fail_at(n_, "EOF while parsing a string");
    if (p_[pos_++] != '\\') return fail_at(pos_, "unexpected end of hex escape");
    if (pos_ == n_) return fail_at(n_, "EOF while parsing a string");
    if (p_[pos_++] != 'u') return fail_at(pos_, "unexpected end of hex escape");
    std::uint32_t low = 0;
    if (!read_hex(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail_at(pos_, "lone leading surrogate in hex escape");
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  base::append_utf8(scratch, static_cast<char32_t>(code));
  return true;
}

// Plain runs are found a block at a time; escapes and multi-byte sequences are read one by one.
// Unless `copy` is set, the text stays a view into the input until the first escape.
bool TextSource::read_string_body(std::string& buffer, bool copy, std::string_view& text) {
  // Kept in locals: the copies into `buffer` would otherwise make the compiler reload them.
  const char* const p = p_;
  const std::size_t n = n_;
  const std::size_t start = pos_;
  std::size_t pos = pos_;
  std::size_t run = pos;  // start of the plain bytes not yet copied into buffer
  if (copy) buffer.clear();
  while (true) {
    // After the plain run, the body handles a quote, a control character and a byte from 0x80 up,
    // and treats anything else as a backslash. plain_prefix therefore must not stop at any other
    // byte, because parse_escape steps over it without looking.
    pos += plain_prefix(p + pos, n - pos);
    if (pos == n) {
      pos_ = pos;
      return fail_at(n, "EOF while parsing a string");
    }
    const auto c = static_cast<unsigned char>(p[pos]);
    if (c == '"') {
      if (copy) {
        buffer.append(p + run, pos - run);
        text = buffer;
      } else {
        text = std::string_view(p + start, pos - start);
      }
      pos_ = pos + 1;
      return true;
    }
    // The helpers work on the member cursor, so it has to be brought up to date before they run,
    // and pos is read back from it afterwards.
    pos_ = pos;
    if (c < 0x20) return fail_peek(kControlCharacter);
    if (c >= 0x80) {
      if (!valid_utf8_sequence()) return false;
      // run stays where it is, so the checked bytes become part of the run and are copied together
      // with the plain text around them.
      pos = pos_;
      continue;
    }
    if (!copy) {
      // At the first escape run still equals start, so the append below copies everything read so
      // far. For ab\ncd the buffer receives "ab", then the newline from parse_escape, and "cd" at
      // the closing quote.
      buffer.clear();
      copy = true;
    }
    buffer.append(p + run, pos - run);
    if (!parse_escape(buffer)) return false;
    run = pos = pos_;
  }
}

// Most strings are one plain run up to their closing quote: those need no loop.
bool TextSource::parse_string(std::string& scratch, std::string_view& text) {
  const std::size_t end = pos_ + plain_prefix(p_ + pos_, n_ - pos_);
  if (end < n_ && p_[end] == '"') {
    // scratch is left untouched here, and the view stays valid as long as the input text does.
    text = std::string_view(p_ + pos_, end - pos_);
    pos_ = end + 1;
    return true;
  }
  // The cursor has not moved, so the slow path begins again at the first byte of the string.
  return read_string_body(scratch, false, text);
}

bool TextSource::next_string(Value& v, std::string& out) {
  if (!before_value()) return false;
  skip_whitespace();
  // Other kinds and end of input go through next, whose before_value finds the colon already
  // consumed. In that case out is not written.
  if (pos_ == n_ || p_[pos_] != '"') return next(v);
  value_start_ = pos_++;
  v.kind = Kind::string;
  const std::size_t end = pos_ + plain_prefix(p_ + pos_, n_ - pos_);
  if (end < n_ && p_[end] == '"') {
    out.assign(p_ + pos_, end - pos_);
    // The text views the caller's string, so it lasts only while out is unchanged.
    v.text = out;
    pos_ = end + 1;
    return true;
  }
  return read_string_body(out, true, v.text);
}

bool TextSource::skip_string() {
  std::string_view ignored;
  return parse_string(scratch_, ignored);
}

bool TextSource::open() {
  // first_ has kMaxDepth slots, so this test must come before the write below. The cursor is still
  // on the bracket, which is where the error stands.
  if (depth_ >= static_cast<std::size_t>(kMaxDepth)) return fail_peek("recursion limit exceeded");
  ++pos_;
  first_[depth_++] = true;
  return true;
}

bool TextSource::enter_array(std::size_t& size) {
  // The length of an array in text is not known before its closing bracket has been reached.
  size = kUnknownSize;
  return open();
}

bool TextSource::enter_object(std::size_t& size) {
  size = kUnknownSize;
  return open();
}

bool TextSource::more_elements(bool& more) {
  skip_whitespace();
  if (pos_ == n_) return fail_at(n_, "EOF while parsing a list");
  // The closing bracket is left unread for leave_array or an end call to step over. When there is
  // another element, the cursor ends on its first byte.
  more = p_[pos_] != ']';
  if (!more) return true;
  // A comma is required only between elements. In "[,1]" the comma is taken for the first element,
  // and next refuses it with "expected value".
  if (!first_[depth_ - 1]) {
    if (p_[pos_] != ',') return fail_peek("expected `,` or `]`");
    ++pos_;
    skip_whitespace();
    if (pos_ == n_) return fail_at(n_, "EOF while parsing a value");
    if (p_[pos_] == ']') return fail_peek("trailing comma");
  }
  first_[depth_ - 1] = false;
  return true;
}

bool TextSource::leave_array() {
  close();
  return true;
}

// Called once the fields have been read, in place of another more_elements and leave_array.
// Surplus input is refused at once, without being parsed or counted.
bool TextSource::end_record_array(std::size_t) {
  skip_whitespace();
  if (pos_ == n_) return fail_at(n_, "EOF while parsing a list");
  if (p_[pos_] == ']') {
    close();
    return true;
  }
  if (p_[pos_] == ',') {
    ++pos_;
    skip_whitespace();
    if (pos_ < n_ && p_[pos_] == ']') return fail_peek("trailing comma");
  }
  // After a comma this points at the surplus element: in "[1,2,3]" read as two fields, the error
  // stands at the 3.
  return fail_peek("trailing characters");
}

// The surplus elements are read past, each checked as well-formed JSON, so that the count is the
// array's own length and any syntax error in them is reported first, as a parse into a value
// would. The count is known only at the closing bracket, so the error stands there, where the
// error of an array that is too short stands too.
bool TextSource::end_counted_record_array(std::size_t fields_read) {
  std::size_t length = fields_read;
  for (bool more = true;;) {
    if (!more_elements(more)) return false;
    if (!more) break;
    if (!skip_value()) return false;
    // With two fields read from "[1,2,3,4]" the loop skips two elements and the message is built
    // from a length of 4.
    ++length;
  }
  if (length == fields_read) {
    close();
    return true;
  }
  return fail_peek(fewer_elements(length));
}

bool TextSource::next_key(std::string_view& key, bool& more) {
  skip_whitespace();
  if (pos_ == n_) return fail_at(n_, "EOF while parsing an object");
  more = p_[pos_] != '}';
  if (!more) return true;
  if (!first_[depth_ - 1]) {
    if (p_[pos_] != ',') return fail_peek("expected `,` or `}`");
    ++pos_;
    skip_whitespace();
    if (pos_ == n_) return fail_at(n_, "EOF while parsing a value");
    if (p_[pos_] == '}') return fail_peek("trailing comma");
  }
  first_[depth_ - 1] = false;
  if (p_[pos_] != '"') return fail_peek("key must be a string");
  ++pos_;
  // Keys have their own scratch string so that reading a string value does not overwrite the key.
  // The next key that contains an escape does, also one in a nested object.
  if (!parse_string(key_scratch_, key)) return false;
  colon_pending_ = true;
  return true;
}

bool TextSource::leave_object() {
  close();
  return true;
}

// Anything but the closing brace after the one entry is refused.
bool TextSource::leave_single_entry_object() {
  // Used instead of another next_key, so a comma is refused here even when a well-formed second
  // entry follows it.
  skip_whitespace();
  if (pos_ == n_) return fail_at(n_, "EOF while parsing an object");
  if (p_[pos_] != '}') return fail_peek("expected value");
  close();
  return true;
}

void TextSource::abandon_array() {
  // Decoding may have stopped between a key and its value; a colon still pending would otherwise
  // be demanded by the next value read.
  colon_pending_ = false;
  skip_whitespace();
  if (pos_ < n_ && p_[pos_] == ']') {
    ++pos_;
  } else if (pos_ < n_ && p_[pos_] == ',') {
    ++pos_;
    skip_whitespace();
  }
  // The level is closed even if no bracket was found, so that depth_ matches the containers still
  // open around this one.
  if (depth_ > 0) --depth_;
  // An error raised without a position gets the current one; an earlier position is kept because
  // it is more precise.
  if (!error.positioned) fail_at(pos_, std::move(error.message));
}

void TextSource::abandon_object() {
  colon_pending_ = false;
  skip_whitespace();
  if (pos_ < n_ && p_[pos_] == '}') ++pos_;
  if (depth_ > 0) --depth_;
  if (!error.positioned) fail_at(pos_, std::move(error.message));
}

// Skips one well-formed value of any depth without building it; the nesting is kept one byte
// per level, so memory stays within the size of the text.
bool TextSource::skip_value() {
  if (!before_value()) return false;
  // One opening bracket per level, innermost last. Neither depth_ nor first_ is involved, so the
  // kMaxDepth limit does not apply to skipped values.
  std::vector<char> open;
  bool want_value = true;
  // Reads a key together with its colon, leaving the cursor before the value. A closing brace can
  // only be met here after a comma.
  auto read_key = [&] {
    if (pos_ == n_) return fail_at(n_, "EOF while parsing a value");
    if (p_[pos_] == '}') return fail_peek("trailing comma");
    if (p_[pos_] != '"') return fail_peek("key must be a string");
    ++pos_;
    if (!skip_string()) return false;
    skip_whitespace();
    if (pos_ == n_) return fail_at(n_, "EOF while parsing an object");
    if (p_[pos_] != ':') return fail_peek("expected `:`");
    ++pos_;
    return true;
  };
  // The loop alternates between reading a value and deciding what follows it. For {"a":[1]} it
  // pushes the brace, reads the key, pushes the bracket and skips 1; the two closing characters
  // then pop one level each, and the empty stack ends the loop.
  while (true) {
    if (want_value) {
      skip_whitespace();
      if (pos_ == n_) return fail_at(n_, "EOF while parsing a value");
      char c = p_[pos_];
      if (c == '[' || c == '{') {
        ++pos_;
        open.push_back(c);
        skip_whitespace();
        if (pos_ == n_) return fail_at(n_, c == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
        if (p_[pos_] == (c == '[' ? ']' : '}')) {
          ++pos_;
          open.pop_back();
          // An empty container is already a complete value, so the next round looks for a comma or
          // the end of its parent.
          want_value = false;
        } else if (c == '{') {
          if (p_[pos_] != '"') return fail_peek("key must be a string");
          if (!read_key()) return false;
        }
        continue;
      }
      if (c == '"') {
        ++pos_;
        if (!skip_string()) return false;
      } else if (c == 'n') {
        ++pos_;
        if (!parse_ident("ull")) return false;
      } else if (c == 't') {
        ++pos_;
        if (!parse_ident("rue")) return false;
      } else if (c == 'f') {
        ++pos_;
        if (!parse_ident("alse")) return false;
      } else if (c == '-' || is_digit(c)) {
        if (!skip_number()) return false;
      } else {
        return fail_peek("expected value");
      }
      want_value = false;
      continue;
    }
    // Checked before any whitespace is skipped, so the cursor stops right behind the value.
    if (open.empty()) return true;
    skip_whitespace();
    const bool in_array = open.back() == '[';
    if (pos_ == n_) return fail_at(n_, in_array ? "EOF while parsing a list" : "EOF while parsing an object");
    char c = p_[pos_];
    if (c == (in_array ? ']' : '}')) {
      ++pos_;
      open.pop_back();
      continue;
    }
    if (c != ',') return fail_peek(in_array ? "expected `,` or `]`" : "expected `,` or `}`");
    ++pos_;
    skip_whitespace();
    if (in_array) {
      if (pos_ < n_ && p_[pos_] == ']') return fail_peek("trailing comma");
    } else if (!read_key()) {
      return false;
    }
    want_value = true;
  }
}

bool TextSource::read_json(nlohmann::json& out) {
  Value v;
  if (!next(v)) return false;
  switch (v.kind) {
    case Kind::null: out = nullptr; return true;
    case Kind::boolean: out = v.boolean; return true;
    case Kind::unsigned_integer: out = v.u; return true;
    case Kind::signed_integer: out = v.i; return true;
    case Kind::floating: out = v.f; return true;
    case Kind::string: out = std::string(v.text); return true;
    case Kind::array: {
      std::size_t size = 0;
      if (!enter_array(size)) return false;
      out = nlohmann::json::array();
      for (bool more = true;;) {
        if (!more_elements(more)) return false;
        if (!more) return leave_array();
        // A null placeholder is added first and then filled in place, so the nested value is not
        // built elsewhere and moved.
        out.push_back(nullptr);
        // The recursion is bounded because each nested container has to pass the depth check in
        // open.
        if (!read_json(out.back())) return false;
      }
    }
    case Kind::object: {
      std::size_t size = 0;
      if (!enter_object(size)) return false;
      out = nlohmann::json::object();
      for (bool more = true;;) {
        std::string_view key;
        if (!next_key(key, more)) return false;
        if (!more) return leave_object();
        nlohmann::json& slot = out[std::string(key)];
        // A repeated key finds its earlier slot, which is cleared and read anew, so the last value
        // wins.
        slot = nullptr;
        if (!read_json(slot)) return false;
      }
    }
  }
  return false;
}

bool TextSource::buffer(Content& out) {
  Value v;
  if (!next(v)) return false;
  out.kind = v.kind;
  switch (v.kind) {
    case Kind::null: return true;
    case Kind::boolean: out.boolean = v.boolean; return true;
    case Kind::unsigned_integer: out.u = v.u; return true;
    case Kind::signed_integer: out.i = v.i; return true;
    case Kind::floating: out.f = v.f; return true;
    case Kind::string: out.text = v.text; return true;
    case Kind::array: {
      std::size_t size = 0;
      if (!enter_array(size)) return false;
      for (bool more = true;;) {
        if (!more_elements(more)) return false;
        if (!more) return leave_array();
        // The new item is filled in place. The nested call appends only to that item's own lists,
        // so the reference stays valid.
        if (!buffer(out.items.emplace_back())) return false;
      }
    }
    case Kind::object: {
      std::size_t size = 0;
      if (!enter_object(size)) return false;
      for (bool more = true;;) {
        std::string_view key;
        if (!next_key(key, more)) return false;
        if (!more) return leave_object();
        // Entries are appended in text order with repeated keys kept, unlike in read_json. The key
        // is copied because its view may point into key_scratch_, which a nested key can
        // overwrite.
        auto& entry = out.entries.emplace_back(std::string(key), Content{});
        if (!buffer(entry.second)) return false;
      }
    }
  }
  return false;
}

}  // namespace kestrune::records::detail
