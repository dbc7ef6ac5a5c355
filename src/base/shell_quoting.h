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
// digit, one of "%+,-./:=@_", a "#" after the first character or a character past ASCII that
// shows as what it is; in single quotes otherwise ("''" for the empty word); as $'...' when it
// holds a control character (C0, DEL, C1), a byte that is not UTF-8, or a character a reader does
// not see as itself (a blank other than the space, a line or paragraph separator, a format
// character such as U+200B or U+202E, one Unicode makes invisible by default), each of those
// written as escapes ("\n", "\x01", "\xc2\x85", "\xc2\xa0").
std::string shell_word(std::string_view word);

// Words that follow a command's first, so written and joined by blanks: a line bash splits into
// the same words.
std::string shell_arguments(std::span<const std::string> words);

// The words of one command so written and joined by blanks, the first `assignments` of them
// assignments ("NAME=value", the value quoted where it needs it) and the next its program: a line
// bash reads back as the same command. The program is quoted as well where bash would read it as
// something else: as a reserved word ("if", "time", "coproc", ...) when it is the line's first
// word, as an assignment ("X=1") in any case.
std::string shell_line(std::span<const std::string> words, std::size_t assignments = 0);

}  // namespace kestrune::base
