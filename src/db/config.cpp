/*
 * Keeps the database settings as JSON text in the data folder and turns them into a DbConfig and
 * back. Loading falls back to the default settings on any failure, while saving passes the first
 * failure on with a word for its step. A save builds the whole text in memory before it opens any
 * file, then swaps the new file in as one step, so a failed save leaves the earlier file as it
 * was.
 */
#include "db/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "records/records.h"

namespace kestrune::db {

namespace {

// Writes `text` beside `target` and renames it into place, so that a crash never leaves half
// a file; the file is created readable and writable by its owner only.
std::expected<void, std::string> write_private_file(const std::filesystem::path& target, const std::string& text) {
  const std::string temporary = target.string() + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  // The error comes in by value, since close and unlink may overwrite errno.
  auto fail = [&](int error) -> std::unexpected<std::string> {
    ::close(fd);
    ::unlink(temporary.c_str());
    return std::unexpected(std::string(std::strerror(error)));
  };
  // The mode given to open counts only for a file it creates; a leftover temporary could carry
  // wider rights, so they are narrowed before any text goes in.
  if (::fchmod(fd, 0600) != 0) return fail(errno);
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  // Flushed before the rename; otherwise a crash could leave the final name on a file whose text
  // never reached the disk.
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(std::string(std::strerror(error)));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(std::string(std::strerror(error)));
  }
  return {};
}

}  // namespace

const char* ExternalAuth::type_name() const {
  // The numbers follow the order of the alternatives in ExternalAuth (0 none, 1 credentials, 2
  // jwt), so reordering them there changes these names.
  switch (index()) {
    case 1:
      return "credentials";
    case 2:
      return "jwt";
    default:
      return "none";
  }
}

std::expected<DbConfig, std::string> parse_db_config(std::string_view text) {
  return records::from_text<DbConfig>(text);
}

std::string db_config_text(const DbConfig& config) { return records::to_pretty_text(config); }

DbConfig load_db_config(const std::filesystem::path& data_dir) {
  std::ifstream file(data_dir / kDbConfigFile, std::ios::binary);
  if (!file) return DbConfig{};
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return DbConfig{};
  auto config = parse_db_config(text.str());
  return config ? *config : DbConfig{};
}

std::expected<void, std::string> save_db_config(const std::filesystem::path& data_dir, const DbConfig& config) {
  const auto target = data_dir / kDbConfigFile;
  std::error_code error;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  if (error) return std::unexpected("mkdir: " + error.message());
  std::string text;
  try {
    text = db_config_text(config);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("serialize: ") + e.what());
  }
  if (auto written = write_private_file(target, text); !written) return std::unexpected("write: " + written.error());
  return {};
}

}  // namespace kestrune::db
