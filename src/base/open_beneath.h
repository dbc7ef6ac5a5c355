#pragma once
// openat2(2) with RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS: a path opened relative to a folder's
// descriptor with no step, link or ".." leading out of that folder, checked by the kernel at the
// open itself (glibc 2.36 has no wrapper).

#include <sys/types.h>

#include <cstdint>
#include <expected>

#include "base/unique_fd.h"

namespace kestrune::base {

// `resolve` adds RESOLVE_* flags. The error is errno: EXDEV for a path leading out.
std::expected<UniqueFd, int> open_beneath(int folder, const char* relative, int flags, mode_t mode = 0,
                                          std::uint64_t resolve = 0);

}  // namespace kestrune::base
