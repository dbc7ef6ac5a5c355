#pragma once
// The text of a "$'...'" as bash decodes it, its closing quote already found.

#include <string>
#include <string_view>

namespace kestrune::base {

// Every escape bash 5.2 knows there, decoded as it decodes them: \a \b \e \E \f \n \r \t \v \\ \'
// \" \? \nnn \xHH \x{HHH...} \uHHHH \UHHHHHHHH \cX. A character of value 0 ends the text there, as
// it ends bash's. `unsure` is set for every other sequence, kept as written (another escape, one
// without its digits or closing brace, a backslash that ends the text), and for an escape whose
// bytes depend on the locale (a code point past ASCII, written in UTF-8 here; a control character
// of a non-ASCII byte or of "i"): what the word becomes is then not known exactly. The bytes 0x01
// and 0x7f, written or made by an escape, come out as bash 5.2 gives them ("\c" before one of
// them gives 0x01 and then that byte, "\c\x01\c\x01" three bytes).
std::string decode_ansi_quoted(std::string_view body, bool& unsure);

}  // namespace kestrune::base
