/*
 * Checks paths given as text and moves file contents for the gallery's commands. The two path
 * functions share one resolving step and differ in what they accept: a source must exist as a
 * regular file, a destination may be missing. The copy and read functions do no such checks on the
 * kind of file, so paths from outside go through the path functions first. Failures come back as
 * plain text.
 */
#include "commands/gallery/user_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/real_path.h"
#include "base/unique_fd.h"
#include "platform/paths.h"

namespace kestrune::commands::gallery {
namespace fs = std::filesystem;

namespace {

std::expected<fs::path, std::string> resolved(std::string_view path_text) {
  if (path_text.empty()) return std::unexpected(std::string("empty path"));
  return base::resolve_with_symlinks(fs::path(platform::expand_tilde(path_text)));
}

}  // namespace

std::expected<fs::path, std::string> readable_source(std::string_view path_text) {
  auto path = resolved(path_text);
  if (!path) return path;
  std::error_code error;
  const auto status = fs::status(*path, error);
  if (error) return std::unexpected(error.message());
  if (status.type() == fs::file_type::directory) return std::unexpected(std::string("Is a directory"));
  if (status.type() != fs::file_type::regular) return std::unexpected(std::string("not a regular file"));
  return path;
}

// A failed status, as for a file that does not exist yet, lets the path through; a real obstacle
// then shows up when the caller writes.
std::expected<fs::path, std::string> writable_destination(std::string_view path_text) {
  auto path = resolved(path_text);
  if (!path) return path;
  std::error_code error;
  const auto status = fs::status(*path, error);
  if (!error && status.type() == fs::file_type::directory) return std::unexpected(std::string("Is a directory"));
  if (!error && status.type() != fs::file_type::regular) return std::unexpected(std::string("not a regular file"));
  return path;
}

std::expected<void, std::string> copy_regular_file(const fs::path& source, const fs::path& destination) {
  std::error_code error;
  // copy_file reports an error when both paths name the same file, so its contents survive.
  fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
  if (error) return std::unexpected(error.message());
  return {};
}

// Starts at the descriptor's current offset and leaves it open; closing `source` stays with the
// caller.
std::expected<void, std::string> copy_open_file(int source, const fs::path& destination) {
  const auto text = [](int code) { return std::error_code(code, std::generic_category()).message(); };
  // O_TRUNC is left out on purpose: the file may be the source under another name, and it must not
  // be emptied before the comparison below. The mode, less the umask, applies only to a file
  // created here.
  base::UniqueFd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!out) return std::unexpected(text(errno));
  // Truncating the source itself would lose it; a copy onto itself is refused as copy_file does.
  struct stat from {}, to {};
  if (::fstat(source, &from) != 0 || ::fstat(out.get(), &to) != 0) return std::unexpected(text(errno));
  // Device and inode together identify a file, so hard links are caught as well as equal paths.
  if (from.st_dev == to.st_dev && from.st_ino == to.st_ino) return std::unexpected(text(EEXIST));
  if (::ftruncate(out.get(), 0) != 0) return std::unexpected(text(errno));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(source, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(text(errno));
    if (got == 0) break;
    // write may take less than it was given: if 40000 of 65536 bytes go out, the next round sends
    // the remaining 25536.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out.get(), buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return std::unexpected(text(errno));
      done += put;
    }
  }
  // close can still report a failed write, so its result counts. Releasing first keeps `out` from
  // closing the descriptor a second time.
  if (::close(out.release()) != 0) return std::unexpected(text(errno));
  return {};
}

std::expected<std::string, std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::error_code(errno ? errno : ENOENT, std::generic_category()).message());
  std::string bytes;
  char buffer[1 << 16];
  std::error_code error;
  // The size only lets the first read fill the string in one go. The loop after it picks up
  // whatever lies beyond, as when the file has grown or reports a size of 0, and does all the work
  // when the size is unknown.
  const auto size = fs::file_size(path, error);
  if (!error) {
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Drops the unfilled tail when fewer bytes arrived than the size promised.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return std::unexpected(std::string("read error"));
    if (!in) return bytes;  // the file ended early
  }
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return std::unexpected(std::string("read error"));
  return bytes;
}

}  // namespace kestrune::commands::gallery
