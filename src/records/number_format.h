#pragma once
// The written forms of numbers: integers in plain decimal, floats from the shortest digit string
// that reads back as the same value, in plain or exponent notation by the decimal exponent.

#include <cstdint>
#include <string>

namespace kestrune::records::detail {

void append_unsigned(std::string& out, std::uint64_t value);
void append_signed(std::string& out, std::int64_t value);
// NaN and infinities are written `null`.
void append_f64(std::string& out, double value);
void append_f32(std::string& out, float value);
// The shortest digits in plain notation only, a whole number without ".0" (1 -> "1",
// 1e21 -> "1000000000000000000000"): amounts that a peer reads as decimal text.
void append_plain_decimal(std::string& out, double value);

}  // namespace kestrune::records::detail
