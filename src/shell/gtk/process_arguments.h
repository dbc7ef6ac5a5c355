#pragma once
// The process's own command line, read back from the kernel, so that neither the entry point
// nor the run step has to hand it down.

#include <string>
#include <vector>

namespace kestrune::shell::gtk {

// argv[0] first; empty when /proc is not readable.
std::vector<std::string> process_arguments();

// Replaces the process with a fresh start of the same executable and arguments. Returns only
// when that fails, with the reason.
std::string restart_process();

}  // namespace kestrune::shell::gtk
