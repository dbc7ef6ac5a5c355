#pragma once
// Whole writes to a file descriptor.

#include <string_view>

namespace kestrune::base {

// Writes all of `bytes`, going on after short writes and interrupted calls. False with errno
// set when a write fails (EIO when one writes nothing).
bool write_all(int fd, std::string_view bytes);

}  // namespace kestrune::base
