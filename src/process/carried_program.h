#pragma once
// A program this one carries whole (built with it and embedded by an assembler file's .incbin),
// run from a sealed memory file: it needs no file beside this program that could be missing or of
// another build, and no other program can change it while this one runs.

#include <expected>
#include <span>

#include "base/unique_fd.h"

namespace kestrune::process {

// A sealed, runnable memory file named `name` holding `image` (close-on-exec), or the error number.
std::expected<base::UniqueFd, int> carried_program(const char* name, std::span<const unsigned char> image);

}  // namespace kestrune::process
