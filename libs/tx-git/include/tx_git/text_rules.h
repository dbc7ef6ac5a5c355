#pragma once
// How the layer reads git's text: lines, fields, tokens, numbers and the minute-precision UTC
// dates of blame and the last fetch.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tx_git {

// The field separator of the layer's own log formats (%x1f): a subject holding "|" stays whole.
inline constexpr char kUnitSeparator = '\x1f';

// The text of a run that may have failed, empty when it did (a view of `output`, which must outlive it).
inline std::string_view text_of(const std::optional<std::string>& output) {
  return output ? std::string_view(*output) : std::string_view();
}

// "\n" and "\r\n" end a line; a final line feed adds no empty line; empty text has no lines.
std::vector<std::string_view> output_lines(std::string_view text);

// The records of a "-z" output: the pieces between NUL bytes, a final NUL ending the last one
// (no empty record after it). Git writes names there as they are: unquoted, spaces and line
// feeds kept.
std::vector<std::string_view> nul_records(std::string_view output);

// `line` cut at the first `max_fields` - 1 separators; the last field keeps the rest.
std::vector<std::string_view> split_fields(std::string_view line, std::size_t max_fields, char separator = '|');

// The pieces between runs of white space, empty pieces dropped.
std::vector<std::string_view> tokens(std::string_view text);

// An optional "+", then ASCII digits only, within the width; anything else is nothing.
std::optional<std::uint32_t> read_u32_strict(std::string_view text);
std::optional<std::uint64_t> read_u64_strict(std::string_view text);
// The same, with 0 for text that does not read.
std::uint32_t read_u32(std::string_view text);
std::uint64_t read_u64(std::string_view text);

// Seconds since 1970 in UTC as "YYYY-MM-DDTHH:MMZ" (seconds dropped, not rounded).
std::string utc_minute_text(std::uint64_t unix_seconds);

}  // namespace tx_git
