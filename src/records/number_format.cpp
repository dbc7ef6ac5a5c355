#include "records/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kestrune::records::detail {

void append_unsigned(std::string& out, std::uint64_t value) {
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void append_signed(std::string& out, std::int64_t value) {
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

namespace {

// Lays out `digits` (no trailing zeros) with `exponent` the decimal exponent of the first digit,
// in plain notation within [plain_min, plain_max] and exponent notation outside.
void lay_out(std::string& out, bool negative, const char* digits, int n, int exponent, int plain_min,
             int plain_max, bool mark_whole = true) {
  if (negative) out.push_back('-');
  if (exponent < plain_min || exponent > plain_max) {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, n - 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    append_unsigned(out, static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent));
  } else if (exponent < 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(digits, n);
  } else if (n <= exponent + 1) {
    out.append(digits, n);
    out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
    if (mark_whole) out.append(".0");
  } else {
    out.append(digits, exponent + 1);
    out.push_back('.');
    out.append(digits + exponent + 1, n - exponent - 1);
  }
}

// Splits the shortest scientific form ("-1.2345e-07") into sign, digits and exponent. Within
// [plain_low, plain_high) the shortest fixed form has those same digits, laid out plain, and is
// written directly: most numbers are there. The range ends where whole numbers stop being exact
// (2^53, 2^24), as beyond it the fixed form spells out the exact integer, not the shortest digits
// followed by zeros.
template <class F>
void append_float(std::string& out, F value, int plain_min, int plain_max, F plain_low, F plain_high,
                  bool mark_whole = true) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  char text[64];
  if (const F magnitude = std::fabs(value); magnitude >= plain_low && magnitude < plain_high) {
    // A long run of leading zeros does not fit: the layout below writes those.
    if (auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
        error == std::errc()) {
      out.append(text, end);
      if (mark_whole && !std::memchr(text, '.', static_cast<std::size_t>(end - text))) out.append(".0");
      return;
    }
  }
  auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  const char* p = text;
  bool negative = *p == '-';
  if (negative) ++p;
  char digits[32];
  int n = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  while (n > 1 && digits[n - 1] == '0') --n;
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  lay_out(out, negative, digits, n, exponent, plain_min, plain_max, mark_whole);
}

}  // namespace

void append_f64(std::string& out, double value) { append_float(out, value, -5, 15, 1e-5, 0x1p53); }

void append_f32(std::string& out, float value) { append_float(out, value, -6, 12, 1e-6f, 0x1p24f); }

void append_plain_decimal(std::string& out, double value) {
  constexpr int kAlwaysPlain = 400;  // beyond every double's decimal exponent
  append_float(out, value, -kAlwaysPlain, kAlwaysPlain, 1e-300, 0x1p53, false);
}

}  // namespace kestrune::records::detail
