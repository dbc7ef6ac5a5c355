/*
 * Reads whole files through POSIX descriptors and turns elapsed times into short text. Each reader
 * opens its file and then goes through read_up_to, where a count short of the request means the
 * end of the file; read_file_into uses that to know when it is done, and read_exactly to tell a
 * wrong length. read_utf8_file adds the encoding check on top of read_file_into.
 */
#include "commands/scanner/read_text.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/unique_fd.h"
#include "base/utf8.h"

namespace kestrune::commands::scanner {
namespace {

base::UniqueFd open_for_reading(const std::filesystem::path& file) {
  int fd = -1;
  // A signal can interrupt open before it finishes, so EINTR alone is retried; any other failure
  // leaves fd negative.
  do fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return base::UniqueFd(fd);
}

// Up to `size` bytes; fewer only at the end of the file. -1 on an error.
ssize_t read_up_to(int fd, char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Grows `buffer` to `size` bytes without writing the new ones: a read fills them next.
void grow_uninitialised(std::string& buffer, std::size_t size) {
  buffer.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
}

}  // namespace

bool read_file_into(const std::filesystem::path& file, std::string& buffer) {
  buffer.clear();
  const base::UniqueFd fd = open_for_reading(file);
  if (!fd) return false;
  struct stat info {};
  // One byte past the size the file has now, so the read that sees its end is the first.
  std::size_t room = ::fstat(fd.get(), &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1
                                                                        : std::size_t{4096};
  std::size_t used = 0;
  // A 10-byte file gets room 11; the read returns 10, and 10 < 11 ends the loop. If the file has
  // grown meanwhile, all 11 bytes arrive and the next round asks for at least 64 KiB more.
  for (;;) {
    grow_uninitialised(buffer, used + room);
    const ssize_t n = read_up_to(fd.get(), buffer.data() + used, room);
    if (n < 0) {
      buffer.clear();
      return false;
    }
    used += static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(n) < room) break;
    room = std::max<std::size_t>(room, 64 * 1024);
  }
  buffer.resize(used);
  return true;
}

bool read_exactly(const std::filesystem::path& file, char* out, std::size_t expected) {
  const base::UniqueFd fd = open_for_reading(file);
  if (!fd) return false;
  if (read_up_to(fd.get(), out, expected) != static_cast<ssize_t>(expected)) return false;
  // A longer file gives 1 here and a read error gives -1; just 0 proves that the file ended at
  // `expected`.
  char more = 0;
  return read_up_to(fd.get(), &more, 1) == 0;
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& file) {
  std::string text;
  if (!read_file_into(file, text) || !base::is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::string readable_duration(std::chrono::nanoseconds elapsed) {
  const double ns = static_cast<double>(elapsed.count());
  // 1500 ns gives "1.50µs", while 999 ns stays the whole number "999ns".
  if (ns >= 1e9) return fmt::format("{:.2f}s", ns / 1e9);
  if (ns >= 1e6) return fmt::format("{:.2f}ms", ns / 1e6);
  if (ns >= 1e3) return fmt::format("{:.2f}µs", ns / 1e3);
  return fmt::format("{}ns", elapsed.count());
}

}  // namespace kestrune::commands::scanner
