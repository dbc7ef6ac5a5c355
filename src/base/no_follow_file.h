#pragma once
// Whole-file reads and writes that never go through a symbolic link in the last component: a
// link planted where a file is expected fails with ELOOP instead of reaching what it points at.
// Errors are errno values.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "base/unique_fd.h"

namespace kestrune::base {

// The file opened for reading when it is a regular file (EINVAL for anything else).
std::expected<UniqueFd, int> open_regular_no_follow(const std::filesystem::path& path);

// Every byte of an open file, from its current offset to its end.
std::expected<std::string, int> read_all(int fd);

// Every byte of a regular file.
std::expected<std::string, int> read_file_no_follow(const std::filesystem::path& path);

// Creates or truncates the file (new files get `mode` before the umask) and writes every byte.
std::expected<void, int> write_file_no_follow(const std::filesystem::path& path, std::string_view bytes,
                                              mode_t mode = 0666);

}  // namespace kestrune::base
