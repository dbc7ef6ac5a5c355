#pragma once
// The gitignore-format rules live in base, where the code search library reaches them too.
#include "base/ignore_rules.h"

namespace kestrune::ingest::walk {
using base::IgnoreRules;
using base::IgnoreVerdict;
}  // namespace kestrune::ingest::walk
