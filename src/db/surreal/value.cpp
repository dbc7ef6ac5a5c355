/*
 * Holds the parts of the value types that need Value to be complete, the UUID conversions, and a
 * text rendering for people. Boxed and Value contain each other: a box owns a heap Value, which
 * may hold further boxes, so copying, comparing and rendering all recurse through the tree.
 * Rendering passes one output string down a visitor that appends each piece in order.
 */
#include "db/surreal/value.h"

#include <random>

namespace kestrune::db::surreal {

// The special members that create, copy or destroy the Value are defined here because the header
// only has it forward-declared where Boxed stands. A default box holds a NONE value, not a null
// pointer.
Boxed::Boxed() : value_(std::make_unique<Value>()) {}
Boxed::Boxed(Value value) : value_(std::make_unique<Value>(std::move(value))) {}
Boxed::Boxed(const Boxed& other) : value_(std::make_unique<Value>(*other.value_)) {}
// The copy is complete before the old value is released, so if copying throws, this box keeps what
// it had.
Boxed& Boxed::operator=(const Boxed& other) {
  if (this != &other) value_ = std::make_unique<Value>(*other.value_);
  return *this;
}
Boxed::~Boxed() = default;
bool Boxed::operator==(const Boxed& other) const {
  // A moved-from box has a null pointer. Two of those are equal, and one never equals a box with a
  // value; the rest compare by content.
  if (!value_ || !other.value_) return value_ == other.value_;
  return *value_ == *other.value_;
}

std::string Uuid::text() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, the ones parse
    // expects.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return out;
}

// Takes only the 36-character hyphenated form, with digits of either case; the version and variant
// bits are not checked. The length test keeps text[i + 1] in range, and as each group has an even
// number of digits, a pair does not straddle a hyphen. The 32 digits fill exactly 16 bytes.
std::optional<Uuid> Uuid::parse(std::string_view text) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() != 36) return std::nullopt;
  Uuid out;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    int high = nibble(text[i]);
    int low = nibble(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
    i += 2;
  }
  return out;
}

// Each thread has its own engine, so concurrent calls need no lock.
Uuid Uuid::random_v4() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  Uuid out;
  for (std::size_t i = 0; i < out.bytes.size(); i += 8) {
    std::uint64_t bits = engine();
    for (std::size_t j = 0; j < 8; ++j) out.bytes[i + j] = static_cast<std::uint8_t>(bits >> (8 * j));
  }
  // Overwrites the version bits with 4 and the variant bits with binary 10, as a version 4 UUID
  // requires: a random 0xab in byte 6 becomes 0x4b.
  out.bytes[6] = static_cast<std::uint8_t>((out.bytes[6] & 0x0f) | 0x40);
  out.bytes[8] = static_cast<std::uint8_t>((out.bytes[8] & 0x3f) | 0x80);
  return out;
}

// Null for a value that is not an object as well as for a missing key, so callers can test once.
// The pointer refers into this value and lasts no longer than the entry does.
const Value* Value::member(std::string_view key) const {
  const auto* object = get_if<Object>();
  if (!object) return nullptr;
  auto found = object->find(std::string(key));
  return found == object->end() ? nullptr : &found->second;
}

}  // namespace kestrune::db::surreal

namespace kestrune::db::surreal {
namespace {

// Visitor for std::visit: a kind added to Value::Variant needs an overload here too. Nested values
// visit with the same object and so append to the same string. Text is not escaped.
struct Describe {
  std::string& out;
  void operator()(const None&) const { out += "NONE"; }
  void operator()(const Null&) const { out += "NULL"; }
  void operator()(bool value) const { out += value ? "true" : "false"; }
  void operator()(std::int64_t value) const { out += std::to_string(value); }
  void operator()(double value) const { out += std::to_string(value) + "f"; }
  void operator()(const Decimal& value) const { out += value.text + "dec"; }
  void operator()(const std::string& value) const { out += "'" + value + "'"; }
  void operator()(const Bytes& value) const { out += "<bytes:" + std::to_string(value.data.size()) + ">"; }
  void operator()(const Duration& value) const {
    out += "<duration " + std::to_string(value.secs) + "s " + std::to_string(value.nanos) + "ns>";
  }
  void operator()(const Datetime& value) const {
    out += "<datetime " + std::to_string(value.secs) + "s " + std::to_string(value.nanos) + "ns>";
  }
  void operator()(const Uuid& value) const { out += "u'" + value.text() + "'"; }
  void operator()(const Table& value) const { out += "<table " + value.name + ">"; }
  void operator()(const RecordId& value) const {
    out += value.table + ":";
    std::visit(*this, value.key->v);
  }
  // An open end adds nothing and an excluded one is marked with ">", so a range from 1 (excluded)
  // to 5 (included) reads ">1..5".
  void bound(const Bound& value) const {
    if (value.kind == Bound::Kind::Unbounded) return;
    if (value.kind == Bound::Kind::Excluded) out += ">";
    std::visit(*this, value.value->v);
  }
  void operator()(const Range& value) const {
    bound(value.begin);
    out += "..";
    bound(value.end);
  }
  void operator()(const Geometry& value) const {
    out += "<geometry " + std::to_string(value.tag) + " ";
    std::visit(*this, value.content->v);
    out += ">";
  }
  void operator()(const FileRef& value) const { out += "f\"" + value.bucket + ":" + value.key + "\""; }
  void operator()(const Tagged& value) const {
    out += "<tag " + std::to_string(value.tag) + " ";
    std::visit(*this, value.content->v);
    out += ">";
  }
  void operator()(const Array& value) const {
    out += "[";
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) out += ", ";
      std::visit(*this, value[i].v);
    }
    out += "]";
  }
  void operator()(const Object& value) const {
    out += "{";
    bool first = true;
    for (const auto& [key, item] : value) {
      if (!first) out += ", ";
      first = false;
      out += key + ": ";
      std::visit(*this, item.v);
    }
    out += "}";
  }
  void operator()(const Set& value) const {
    out += "<set ";
    (*this)(value.items);
    out += ">";
  }
};

}  // namespace

std::string debug_text(const Value& value) {
  std::string out;
  std::visit(Describe{out}, value.v);
  return out;
}

}  // namespace kestrune::db::surreal
