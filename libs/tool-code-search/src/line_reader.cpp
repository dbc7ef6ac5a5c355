/*
 * Reads a file in fixed-size pieces and hands on everything up to the last line break, keeping the
 * unfinished line for the next round. for_each_line then splits such a block.
 */
#include "tool_code_search/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/unique_fd.h"

namespace tool_code_search {

bool read_line_blocks(const char* path, const std::function<bool(std::string_view block)>& on_block) {
  kestrune::base::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  std::string buffer;
  buffer.reserve(2 * kReadBuffer);
  char chunk[kReadBuffer];
  while (true) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // a read error ends the file as its end would
    buffer.append(chunk, static_cast<std::size_t>(got));
    const auto last = buffer.rfind('\n');
    if (last == std::string::npos) continue;  // a line longer than the buffer grows it
    // The view points into buffer and is valid only during the call. Stopping early still returns
    // true, since the file was opened.
    if (!on_block(std::string_view(buffer).substr(0, last + 1))) return true;
    // After "ab\ncd" the "cd" stays and the next read is appended to it.
    buffer.erase(0, last + 1);
  }
  if (!buffer.empty()) on_block(buffer);
  return true;
}

void for_each_line(std::string_view block, const std::function<void(std::string_view line)>& on_line) {
  while (!block.empty()) {
    const auto end = block.find('\n');
    std::string_view line = block.substr(0, end);
    block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
    // A "\r" goes only when a "\n" followed it.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    on_line(line);
  }
}

}  // namespace tool_code_search
