#pragma once
// A program this one carries whole (built with it and embedded by an assembler file's .incbin),
// run from a file no other program can change: it needs no file beside this program that could be
// missing or of another build.
//
// The file is a sealed memory file where the kernel lets one run. Where it does not
// (vm.memfd_noexec=2 refuses every runnable one), it is a file of no name, made in a folder of a
// file system that allows running programs, written, opened again read-only and its writable
// descriptor closed: no name ever leads to it, and only this process holds it, so no other program
// can open it to write (nor to make it writable) before it runs; a program is never changed while
// it runs. Unsealed, such a file is for one start: a process that ran it could have kept it open
// and rewritten it since, so each start takes a new one.

#include <expected>
#include <span>

#include "base/unique_fd.h"

namespace kestrune::process {

struct CarriedProgram {
  base::UniqueFd file;  // close-on-exec, open read-only
  // A sealed memory file, which may be run again and again; otherwise run it once and let it go.
  bool reusable = false;
};

// A runnable file named `name` (a memory file's name) holding `image`, or the error number of the
// memory file where no other could be made either.
std::expected<CarriedProgram, int> carried_program(const char* name, std::span<const unsigned char> image);

}  // namespace kestrune::process
