#pragma once
// SurrealDB's values as they travel in CBOR: every kind the engine can send, kept apart so that
// a record id never turns into text and NONE never turns into null on the way through.

#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrune::db::surreal {

struct Value;

// Owns one Value on the heap and copies it deeply, for kinds that contain a value.
class Boxed {
 public:
  Boxed();
  Boxed(Value value);  // NOLINT(google-explicit-constructor): a box is its value
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Boxed> && !std::is_same_v<std::remove_cvref_t<T>, Value> &&
             std::is_constructible_v<Value, T &&>)
  Boxed(T&& value) : Boxed(Value(std::forward<T>(value))) {}  // NOLINT(google-explicit-constructor)
  Boxed(const Boxed& other);
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other);
  Boxed& operator=(Boxed&&) noexcept = default;
  ~Boxed();

  const Value& operator*() const { return *value_; }
  const Value* operator->() const { return value_.get(); }
  bool operator==(const Boxed& other) const;

 private:
  std::unique_ptr<Value> value_;
};

struct None {
  bool operator==(const None&) const = default;
};
struct Null {
  bool operator==(const Null&) const = default;
};
struct Decimal {
  std::string text;
  bool operator==(const Decimal&) const = default;
};
struct Bytes {
  std::vector<std::uint8_t> data;
  bool operator==(const Bytes&) const = default;
};
struct Duration {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;
  bool operator==(const Duration&) const = default;
};
// An instant: seconds since the Unix epoch (negative before it) and the nanoseconds after.
struct Datetime {
  std::int64_t secs = 0;
  std::uint32_t nanos = 0;
  bool operator==(const Datetime&) const = default;
};
struct Uuid {
  std::array<std::uint8_t, 16> bytes{};
  // 36 lower-case characters with hyphens.
  std::string text() const;
  static std::optional<Uuid> parse(std::string_view text);
  static Uuid random_v4();
  bool operator==(const Uuid&) const = default;
};
struct Table {
  std::string name;
  bool operator==(const Table&) const = default;
};
struct RecordId {
  std::string table;
  Boxed key;  // integer, text, UUID, array, object or range
  bool operator==(const RecordId&) const = default;
};
struct Bound {
  enum class Kind { Unbounded, Included, Excluded } kind = Kind::Unbounded;
  Boxed value;
  bool operator==(const Bound&) const = default;
};
struct Range {
  Bound begin;
  Bound end;
  bool operator==(const Range&) const = default;
};
// A geometry keeps its CBOR tag (88 point ... 94 collection) and its coordinates as values.
struct Geometry {
  std::uint64_t tag = 88;
  Boxed content;
  bool operator==(const Geometry&) const = default;
};
struct FileRef {
  std::string bucket;
  std::string key;
  bool operator==(const FileRef&) const = default;
};
// Any other tagged value, kept as received so that it can be sent back unchanged.
struct Tagged {
  std::uint64_t tag = 0;
  Boxed content;
  bool operator==(const Tagged&) const = default;
};

using Array = std::vector<Value>;
using Object = std::map<std::string, Value>;
struct Set {
  Array items;
  bool operator==(const Set&) const = default;
};

struct Value {
  using Variant = std::variant<None, Null, bool, std::int64_t, double, Decimal, std::string, Bytes,
                               Duration, Datetime, Uuid, Table, RecordId, Range, Geometry, FileRef,
                               Tagged, Array, Object, Set>;
  Variant v;

  Value() : v(None{}) {}
  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  Value(T&& value) : v(std::forward<T>(value)) {}  // NOLINT(google-explicit-constructor)
  Value(const char* text) : v(std::string(text)) {}    // NOLINT(google-explicit-constructor)
  Value(int number) : v(std::int64_t{number}) {}       // NOLINT(google-explicit-constructor)

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&v);
  }
  template <class T>
  T* get_if() {
    return std::get_if<T>(&v);
  }
  // The member `key` of an object value, or null.
  const Value* member(std::string_view key) const;

  bool operator==(const Value&) const = default;
};

}  // namespace kestrune::db::surreal

namespace kestrune::db::surreal {
// A compact, readable rendering for logs and test failures (not SurrealQL, not JSON).
std::string debug_text(const Value& value);
inline void PrintTo(const Value& value, std::ostream* out) { *out << debug_text(value); }
}  // namespace kestrune::db::surreal
