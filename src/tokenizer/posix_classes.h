#pragma once
// The format's library reads the POSIX class [:punct:] as punctuation and symbols (as POSIX does
// for ASCII: "$", "+", "<", "=", ">", "^", "`", "|" and "~" are in it), where the system's
// Oniguruma takes punctuation alone.

#include <string>
#include <string_view>

namespace kestrune::tokenizer {

// `pattern` with each [:punct:] inside a bracket as \p{P}\p{S} and each [:^punct:] as
// [^\p{P}\p{S}]; everything else as it was.
std::string with_library_posix_classes(std::string_view pattern);

}  // namespace kestrune::tokenizer
