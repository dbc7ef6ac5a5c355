/*
 * Turns a run of begin, key, element, value and end calls into JSON, either as text appended to
 * out_ or, when tree_ is set, as nodes of an nlohmann::json. In text, key() and element() place
 * commas and line breaks through separate(), which relies on has_value_ holding one entry per open
 * container. In a tree, tree_slot() finds the place for the next value from open_ and tree_key_.
 * Begin and end calls must pair up, because the ends pop these stacks unchecked.
 */
#include "records/writer.h"

#include <array>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "records/number_format.h"

namespace kestrune::records::detail {

namespace {

// For each byte: 0 copied as is, else the character after the backslash ('u' for \u00XX).
constexpr auto kEscapes = [] {
  std::array<char, 256> table{};
  // Has to run first: the short escapes below overwrite some of these entries.
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  // JSON text is UTF-8, and the readers refuse anything else: bytes that are not are written
  // as U+FFFD, so what is written always reads back.
  if (!base::is_valid_utf8(text)) {
    const std::string replaced = base::to_utf8_lossy(text);
    append_quoted(out, replaced);
    return;
  }
  out.push_back('"');
  const char* run = text.data();
  const char* end = text.data() + text.size();
  for (const char* p = run; p < end; ++p) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    char escape = kEscapes[static_cast<unsigned char>(*p)];
    if (escape == 0) continue;
    out.append(run, p);
    out.push_back('\\');
    out.push_back(escape);
    if (escape == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      auto byte = static_cast<unsigned char>(*p);
      out.append("00");
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
    run = p + 1;
  }
  out.append(run, end);
  out.push_back('"');
}

void Writer::open(char bracket) {
  out_.push_back(bracket);
  has_value_.push_back(false);
}

void Writer::separate() {
  // A value at the root has no container, so it gets neither comma nor line break.
  if (has_value_.empty()) return;
  bool first = !has_value_.back();
  has_value_.back() = true;
  if (!first) out_.push_back(',');
  if (pretty_) {
    out_.push_back('\n');
    // Two spaces per open container: a member of the root object is indented by two, one level
    // deeper by four.
    out_.append(2 * has_value_.size(), ' ');
  }
}

void Writer::close(char bracket) {
  bool had_values = has_value_.back();
  // Popped before indenting, so the bracket lines up with the parent's level. An empty container
  // closes on the same line, as {} or [].
  has_value_.pop_back();
  if (pretty_ && had_values) {
    out_.push_back('\n');
    out_.append(2 * has_value_.size(), ' ');
  }
  out_.push_back(bracket);
}

Writer::Writer(nlohmann::json& tree) : tree_(&tree) {}

// Call once per value: in an array every call appends a new null to be overwritten. In an object a
// repeated key returns the existing member, so the later value wins, whereas the text form writes
// both.
nlohmann::json& Writer::tree_slot() {
  if (open_.empty()) return *tree_;
  nlohmann::json& container = *open_.back();
  if (container.is_object()) return container[tree_key_];
  container.push_back(nullptr);
  return container.back();
}

// Only the innermost open container grows, so the pointers to the open ones stay valid.
void Writer::tree_open(bool object) {
  nlohmann::json& slot = tree_slot();
  // The kind must be set before children arrive, because tree_slot() tells objects from arrays by
  // it.
  slot = object ? nlohmann::json::object() : nlohmann::json::array();
  open_.push_back(&slot);
}

void Writer::tree_null() { tree_slot() = nullptr; }
void Writer::tree_boolean(bool value) { tree_slot() = value; }

void Writer::begin_object() {
  if (tree_) tree_open(true);
  else open('{');
}
void Writer::end_object() {
  if (tree_) open_.pop_back();
  else close('}');
}
void Writer::begin_array() {
  if (tree_) tree_open(false);
  else open('[');
}
void Writer::end_array() {
  if (tree_) open_.pop_back();
  else close(']');
}
void Writer::element() {
  if (!tree_) separate();
}

void Writer::key(std::string_view key) {
  if (tree_) {
    // One pending key is enough, since a nested container takes its slot before its own keys
    // replace this one.
    tree_key_ = base::is_valid_utf8(key) ? std::string(key) : base::to_utf8_lossy(key);
    return;
  }
  separate();
  append_quoted(out_, key);
  if (pretty_) out_.append(": ");
  else out_.push_back(':');
}

void Writer::quoted_key(std::string_view quoted, std::string_view key) {
  if (tree_) return Writer::key(key);
  separate();
  // Copied unchecked, so the quoted form must already be valid JSON for the same key.
  out_.append(quoted);
  if (pretty_) out_.append(": ");
  else out_.push_back(':');
}

void Writer::unsigned_integer(std::uint64_t value) {
  if (tree_) tree_slot() = value;
  else append_unsigned(out_, value);
}
void Writer::signed_integer(std::int64_t value) {
  if (tree_) tree_slot() = value;
  else append_signed(out_, value);
}
void Writer::f64(double value) {
  if (tree_) tree_slot() = value;
  else append_f64(out_, value);
}
void Writer::f32(float value) {
  // Widening is exact but shows the float's real value: 0.1f is stored as about 0.100000001490116.
  if (tree_) tree_slot() = static_cast<double>(value);
  else append_f32(out_, value);
}
void Writer::string(std::string_view text) {
  // Replaced here as well, because nlohmann's dump() throws by default on invalid UTF-8.
  if (tree_) tree_slot() = base::is_valid_utf8(text) ? std::string(text) : base::to_utf8_lossy(text);
  else append_quoted(out_, text);
}
void Writer::string_json(std::string_view json) {
  // Malformed input throws here, while the text branch appends it as it stands.
  if (tree_) tree_slot() = nlohmann::json::parse(json);
  else out_.append(json);
}

}  // namespace kestrune::records::detail
