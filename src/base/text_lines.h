#pragma once
// Text split into lines.

#include <string_view>
#include <vector>

namespace kestrune::base {

// Lines as a reader of text sees them: "\n" and "\r\n" each end a line, and a final break adds no
// line. A "\r" without a "\n" after it stays in its line.
std::vector<std::string_view> split_lines(std::string_view text);
// The same, except that a "\r" ending the unterminated last line goes too.
std::vector<std::string_view> split_lines_trim_cr(std::string_view text);

}  // namespace kestrune::base
