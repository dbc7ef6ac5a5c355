#pragma once
// Whole writes to a file descriptor, and lines appended to a journal file.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string_view>

namespace kestrune::base {

// Writes all of `bytes`, going on after short writes and interrupted calls. False with errno
// set when a write fails (EIO when one writes nothing).
bool write_all(int fd, std::string_view bytes);

// Which step of an append failed, and the OS's error number, so each journal keeps its texts.
struct AppendFailure {
  enum class Step { open, write };
  Step step;
  int error;
};

// Appends `text` (whole lines, each ending in "\n") to `path`, created with `mode` before the
// umask. Sent in one write where the OS takes it whole, so lines of concurrent appenders do not
// interleave; a short write goes on with the rest. A failed close counts as a failed write.
std::expected<void, AppendFailure> append_line(const std::filesystem::path& path, std::string_view text, mode_t mode);

}  // namespace kestrune::base
