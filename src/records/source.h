#pragma once
// The reading side shared by the three ways input reaches a decoder: JSON text, a parsed
// nlohmann::json value, and a buffered value (the rest of an internally tagged enum's object,
// kept until its tag is known). Decoders ask a Source for the next value and walk arrays and
// objects through it; the first error is kept in the source and ends the decode.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kestrune::records::detail {

enum class Kind : std::uint8_t { null, boolean, unsigned_integer, signed_integer, floating, string, array, object };

// The value a decoder meets next. Scalars are read whole; arrays and objects only looked at.
struct Value {
  Kind kind = Kind::null;
  bool boolean = false;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
  std::string_view text;  // valid until the source reads on
};

// A buffered value. Objects keep their entries in the order the source gave them, repeats included.
struct Content {
  Kind kind = Kind::null;
  bool boolean = false;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
  std::string text;
  std::vector<Content> items;
  std::vector<std::pair<std::string, Content>> entries;
};

struct Error {
  std::string message;
  bool positioned = false;
  std::size_t offset = 0;  // bytes of text read when the error was met
};

// Arrays and objects open at once; opening one more fails.
inline constexpr int kMaxDepth = 127;
inline constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);

class Source {
 public:
  virtual ~Source() = default;

  // Reads the next value when it is a scalar; an array or object is only looked at.
  virtual bool next(Value& v) = 0;
  // As next(), but a string is read straight into `out` (v.text then views `out`); on an error
  // `out` may hold part of the string.
  virtual bool next_string(Value& v, std::string& out) {
    if (!next(v)) return false;
    if (v.kind == Kind::string) {
      out.assign(v.text);
      v.text = out;
    }
    return true;
  }
  // Takes a null when one is next; anything else is left for the caller.
  virtual bool take_null(bool& was_null) = 0;

  // The array or object that next() met. `size` is its length when the source knows it.
  virtual bool enter_array(std::size_t& size) = 0;
  virtual bool more_elements(bool& more) = 0;
  virtual bool leave_array() = 0;  // once more_elements gave false
  // After the last field of a record's array form: anything left is an error whose wording
  // depends on the source.
  virtual bool end_record_array(std::size_t fields_read) = 0;
  // The same for a record that counts its surplus elements (RecordDecl::counts_surplus_elements):
  // anything left fails with the array's length, in the same words on every source (a source
  // whose own words are those already keeps end_record_array).
  virtual bool end_counted_record_array(std::size_t fields_read) { return end_record_array(fields_read); }
  virtual bool enter_object(std::size_t& size) = 0;
  virtual bool next_key(std::string_view& key, bool& more) = 0;
  virtual bool leave_object() = 0;  // once next_key gave false
  // After the one entry of an enum written as {"name": data}.
  virtual bool leave_single_entry_object() { return leave_object(); }
  virtual bool skip_value() = 0;
  // After an error inside an array or object: leaves it as far as the text allows, and gives an
  // error that has no position yet the place where the reader now stands.
  virtual void abandon_array() {}
  virtual void abandon_object() {}

  virtual bool read_json(nlohmann::json& out) = 0;
  virtual bool buffer(Content& out) = 0;

  // Only JSON text reports "expected value" where a parsed value reports a type.
  virtual bool is_text() const { return false; }
  // Where the value just read by next() began (text only), for errors that point at its start.
  virtual void fail_at_value_start(std::string message) { fail(std::move(message)); }
  // An error about the byte the reader looks at next (text only; elsewhere as fail()).
  virtual void fail_at_next(std::string message) { fail(std::move(message)); }

  // An error at the place where the reader stands.
  virtual void fail(std::string message) { fail_unplaced(std::move(message)); }
  // An error that a decoder raises about a whole array or object; it is placed when that
  // array or object is left.
  void fail_unplaced(std::string message) {
    error.message = std::move(message);
    error.positioned = false;
  }

  Error error;
  // Stored rows read leniently: an unsigned count wider than its field keeps its low bits.
  bool wraps_integers = false;
};

}  // namespace kestrune::records::detail
