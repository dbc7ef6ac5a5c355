// Reading the value types: scalars, text, free-form values, lists and maps.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "records/codec.h"
#include "records/error_text.h"
#include "records/source.h"

namespace kestrune::records::detail {

namespace {

// A list reserves room up front for at most this many bytes of elements.
constexpr std::size_t kReserveBytes = std::size_t{1} << 20;

// Returns false after storing the message, so a reader can report an error and stop in one return
// statement. The virtual call lets the source place the error where it stands.
bool fail(Source& s, std::string message) {
  s.fail(std::move(message));
  return false;
}

}  // namespace

bool read_null(Source& s, bool& was_null) { return s.take_null(was_null); }

bool read_bool(Source& s, bool& out) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind != Kind::boolean) return fail(s, invalid_type(v, "a boolean"));
  out = v.boolean;
  return true;
}

// `max` is both the upper bound and the bit mask, so a caller must pass a value whose low bits are
// all ones. With wraps_integers set and max 255, 300 is stored as 300 & 255 = 44; without it, 300
// is an invalid value. Signed input is refused in either mode.
bool read_unsigned(Source& s, std::uint64_t max, std::string_view name, std::uint64_t& out) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind == Kind::unsigned_integer && (v.u <= max || s.wraps_integers)) {
    out = v.u & max;  // every max is 2^n - 1
    return true;
  }
  if (v.kind == Kind::unsigned_integer || v.kind == Kind::signed_integer)
    return fail(s, invalid_value(found_text(v), name));
  return fail(s, invalid_type(v, name));
}

bool read_signed(Source& s, std::int64_t min, std::int64_t max, std::string_view name, std::int64_t& out) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind == Kind::unsigned_integer) {
    // The bound is compared in unsigned form before the cast, since a number above the int64
    // maximum would not survive the conversion.
    if (v.u > static_cast<std::uint64_t>(max)) return fail(s, invalid_value(found_text(v), name));
    out = static_cast<std::int64_t>(v.u);
    return true;
  }
  if (v.kind == Kind::signed_integer) {
    // Only the lower bound is tested: this branch counts on sources reporting non-negative
    // integers as unsigned_integer, which the branch above holds to `max`.
    if (v.i < min) return fail(s, invalid_value(found_text(v), name));
    out = v.i;
    return true;
  }
  return fail(s, invalid_type(v, name));
}

// `name` is more than error wording: the exact text "f32" turns on the 32-bit range handling.
// Integers are accepted and may lose precision, as 9007199254740993 becomes 9007199254740992.
bool read_float(Source& s, std::string_view name, double& out) {
  Value v;
  if (!s.next(v)) return false;
  switch (v.kind) {
    case Kind::unsigned_integer: out = static_cast<double>(v.u); break;
    case Kind::signed_integer: out = static_cast<double>(v.i); break;
    case Kind::floating: out = v.f; break;
    default: return fail(s, invalid_type(v, name));
  }
  // A value that rounds past the 32-bit range becomes an infinity rather than an undefined
  // conversion (0x1.ffffffp127 is halfway between the largest float and 2^128).
  if (name == "f32" && std::abs(out) >= 0x1.ffffffp127) out = out < 0 ? -HUGE_VAL : HUGE_VAL;
  return true;
}

bool read_string(Source& s, std::string& out) {
  Value v;
  if (!s.next_string(v, out)) return false;
  // next_string also succeeds for values that are not strings, so the kind still has to be
  // checked.
  if (v.kind != Kind::string) return fail(s, invalid_type(v, "a string"));
  return true;
}

// Reads into a local string first, so a failed read leaves `out` untouched.
bool read_path(Source& s, std::filesystem::path& out) {
  std::string text;
  if (!read_string(s, text)) return false;
  out = std::move(text);
  return true;
}

bool read_json(Source& s, nlohmann::json& out) { return s.read_json(out); }

bool read_list(Source& s, void* list, const ListOps& ops) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind != Kind::array) return fail(s, invalid_type(v, "a sequence"));
  std::size_t size = 0;
  if (!s.enter_array(size)) return false;
  // The reported size is only a hint, capped so that a huge count cannot force a huge allocation.
  // With 8-byte elements at most 1048576 / 8 = 131072 are reserved, and further ones rely on
  // append to grow the list. The inner max prevents division by zero.
  if (size != kUnknownSize) ops.reserve(list, std::min(size, kReserveBytes / std::max<std::size_t>(ops.element_size, 1)));
  for (bool more = true;;) {
    // An empty array sets `more` to false on the first pass, so append is not called. If either
    // step fails, the array is abandoned, which also lets the source place an error that has no
    // position yet.
    if (!s.more_elements(more) || (more && !ops.append(s, list))) {
      s.abandon_array();
      return false;
    }
    if (!more) return s.leave_array();
  }
}

bool read_fixed_list(Source& s, void* array, std::size_t count, bool (*element)(Source&, void*, std::size_t)) {
  const std::string expected = "an array of length " + std::to_string(count);
  Value v;
  if (!s.next(v)) return false;
  if (v.kind != Kind::array) return fail(s, invalid_type(v, expected));
  std::size_t size = 0;
  if (!s.enter_array(size)) return false;
  for (std::size_t i = 0; i < count; ++i) {
    bool more = false;
    // Too few elements: with count 3 and input [1,2], the pass at i = 2 reports length 2. A
    // failure of more_elements itself keeps its own error.
    if (s.more_elements(more) && !more) s.fail_unplaced(invalid_length(i, expected));
    if (!more || !element(s, array, i)) {
      s.abandon_array();
      return false;
    }
  }
  // Stands in for leave_array here, and also refuses elements beyond `count`.
  if (!s.end_record_array(count)) {
    s.abandon_array();
    return false;
  }
  return true;
}

bool read_map(Source& s, void* map, bool (*insert)(Source&, void* map, std::string&& key)) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind != Kind::object) return fail(s, invalid_type(v, "a map"));
  std::size_t size = 0;
  if (!s.enter_object(size)) return false;
  for (bool more = true;;) {
    std::string_view key;
    // insert gets its own copy of the key, so it doesn't depend on the view while it reads the
    // value. What a repeated key does is up to insert.
    if (!s.next_key(key, more) || (more && !insert(s, map, std::string(key)))) {
      s.abandon_object();
      return false;
    }
    if (!more) return s.leave_object();
  }
}

}  // namespace kestrune::records::detail
