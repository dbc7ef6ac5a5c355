#pragma once
// The glob matcher lives in base, where the toolkit libraries reach it too.
#include "base/glob.h"

namespace kestrune::config {
using base::GlobPattern;
using base::GlobSyntax;
}  // namespace kestrune::config
