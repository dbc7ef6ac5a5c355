#pragma once
// Words written for bash to read back: what a question shows of a command, so that what runs can
// be read from it, and what a caller hands a shell as one word.

#include <span>
#include <string>
#include <string_view>

namespace kestrune::base {

// `word` in single quotes, each "'" in it written '\''.
std::string single_quoted(std::string_view word);

// `word` as bash reads it back as that one word: as it is when every character is a letter, a
// digit, one of "%+,-./:=@_", a "#" after the first character or a character past ASCII; in
// single quotes otherwise ("''" for the empty word); as $'...' when it holds a control character
// (C0, DEL, C1) or a byte that is not UTF-8, those written as escapes ("\n", "\x01", "\xc2\x85").
std::string shell_word(std::string_view word);

// The words so written, joined by blanks: a line bash splits into the same words.
std::string shell_line(std::span<const std::string> words);

}  // namespace kestrune::base
