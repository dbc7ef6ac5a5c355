#pragma once
// The variables a command line may set and still be remembered: those known to change no program
// a command runs, no library it loads, no file of settings or code it reads and no place it
// works in (the locale, the time zone, the terminal's kind and size, colour and CI flags and the
// like), each with the values it takes so. Every other name a line sets is asked about.

#include <string_view>

namespace kestrune::commands::permissions {

// Whether giving `name` the text `value`, as the reader read it (expansions left as written), is
// known to be harmless.
bool harmless_setting(std::string_view name, std::string_view value);

// Whether `name` is a variable of the line's own, which reaches no program and which bash reads
// for nothing of its own: a name beginning with a small letter, or one of the variables bash's
// builtins store what they read in (REPLY, MAPFILE, OPTARG, OPTIND), that the app's environment
// does not hold (so that no program inherits it) — as long as the line exports none.
bool line_own_name(std::string_view name);

}  // namespace kestrune::commands::permissions
