#pragma once
// Line rules shared by the front ends.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune::ingest::languages {

// Lines end at "\n" (a "\r" before it belongs to the ending); a last line without "\n" counts;
// a final "\n" starts no empty line. The empty text has 0 lines.
std::uint64_t line_count(std::string_view text);

// More lines than `limit`: the first `limit` lines and the line `marker`, joined with "\n", with no
// "\r" of the line endings and no final newline. Otherwise the text unchanged.
std::string truncate_lines(std::string_view text, std::uint64_t limit,
                           std::string_view marker = "    // ... truncated");

// Text up to, not including, the first "{" (all of it without one).
std::string_view header_of(std::string_view text);

}  // namespace kestrune::ingest::languages
