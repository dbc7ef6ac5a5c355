#include "records/writer.h"

#include <array>

#include "records/number_format.h"

namespace kestrune::records::detail {

namespace {

// For each byte: 0 copied as is, else the character after the backslash ('u' for \u00XX).
constexpr auto kEscapes = [] {
  std::array<char, 256> table{};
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
  out.push_back('"');
  const char* run = text.data();
  const char* end = text.data() + text.size();
  for (const char* p = run; p < end; ++p) {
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
  if (has_value_.empty()) return;
  bool first = !has_value_.back();
  has_value_.back() = true;
  if (!first) out_.push_back(',');
  if (pretty_) {
    out_.push_back('\n');
    out_.append(2 * has_value_.size(), ' ');
  }
}

void Writer::close(char bracket) {
  bool had_values = has_value_.back();
  has_value_.pop_back();
  if (pretty_ && had_values) {
    out_.push_back('\n');
    out_.append(2 * has_value_.size(), ' ');
  }
  out_.push_back(bracket);
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }
void Writer::element() { separate(); }

void Writer::key(std::string_view key) {
  separate();
  append_quoted(out_, key);
  if (pretty_) out_.append(": ");
  else out_.push_back(':');
}

void Writer::unsigned_integer(std::uint64_t value) { append_unsigned(out_, value); }
void Writer::signed_integer(std::int64_t value) { append_signed(out_, value); }
void Writer::f64(double value) { append_f64(out_, value); }
void Writer::f32(float value) { append_f32(out_, value); }
void Writer::string(std::string_view text) { append_quoted(out_, text); }

}  // namespace kestrune::records::detail
