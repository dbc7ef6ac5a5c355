#pragma once
// The plugins' whole-file writes; the writer itself lives in base so the libraries can use it.

#include "base/atomic_file.h"

namespace kestrune::shell::plugins {

using base::sweep_stale_temporaries;
using base::write_file_atomically;

}  // namespace kestrune::shell::plugins
