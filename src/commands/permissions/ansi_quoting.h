#pragma once
// The text of a "$'...'" as bash decodes it, its closing quote already found.

#include <string>
#include <string_view>

namespace kestrune::commands::permissions {

// Every escape bash knows there: \a \b \e \E \f \n \r \t \v \\ \' \" \? \nnn \xHH \uHHHH
// \UHHHHHHHH \cX; another backslash stays. A character of value 0 ends the text there, as it ends
// bash's. `unsure` is set for an escape whose bytes depend on the locale or on bash's version (a
// code point past ASCII, written in UTF-8 here; a control character of a non-ASCII byte).
std::string decode_ansi_quoted(std::string_view body, bool& unsure);

}  // namespace kestrune::commands::permissions
