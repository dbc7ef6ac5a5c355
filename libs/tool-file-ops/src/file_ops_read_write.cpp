#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "base/base64.h"
#include "base/fd_writes.h"
#include "base/os_errors.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "file_content.h"
#include "tool_file_ops/file_ops.h"

namespace tool_file_ops {
namespace fs = std::filesystem;
using kestrune::base::os_error_text;
using tool_error::ToolError;

namespace {

// A new file beside `target`, created with mode 0666 before the umask like any new file.
std::expected<std::pair<kestrune::base::UniqueFd, fs::path>, int> create_temporary_beside(const fs::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::ostringstream name;
    name << '.' << target.filename().native() << ".tmp-" << std::hex << random();
    fs::path candidate = target.parent_path() / name.str();
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair{kestrune::base::UniqueFd(fd), std::move(candidate)};
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

}  // namespace

tool_error::ToolResult<FileOpsOutput> run_read(const fs::path& path, const ReadInput& input) {
  std::error_code error;
  const auto status = fs::status(path, error);
  if (error || !fs::exists(status)) return std::unexpected(ToolError::not_found(display_text(path)));
  if (!fs::is_regular_file(status)) return std::unexpected(ToolError::invalid_input("Path is not a file"));
  const auto length = fs::file_size(path, error);
  if (error) return std::unexpected(ToolError::internal("Failed to get metadata: " + error.message()));
  if (auto fits = detail::check_read_size(length, input.max_size); !fits) return std::unexpected(fits.error());
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(ToolError::internal("Failed to open file: " + os_error_text(errno)));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(ToolError::internal("Failed to read file: " + os_error_text(errno)));
  return detail::read_output(path, std::move(bytes), input.binary);
}

tool_error::ToolResult<FileOpsOutput> run_write(const fs::path& path, const WriteInput& input) {
  std::error_code error;
  if (input.create_dirs && path.has_parent_path()) {
    fs::create_directories(path.parent_path(), error);
    if (error) return std::unexpected(ToolError::internal("Failed to create directories: " + error.message()));
  }
  auto written = detail::write_data(input);
  if (!written) return std::unexpected(written.error());
  const std::string data = std::move(*written);

  // A link inside the roots is written through to its target (the policy checked both); the
  // rename then replaces the target, not the link.
  auto linked = link_target(path);
  if (!linked) return std::unexpected(ToolError::internal("Failed to open file for writing: " + linked.error()));
  const fs::path target = *linked;
  const auto existing = fs::status(target, error);
  if (fs::is_directory(existing))
    return std::unexpected(ToolError::internal("Failed to open file for writing: " + os_error_text(EISDIR)));

  auto temporary = create_temporary_beside(target);
  if (!temporary)
    return std::unexpected(ToolError::internal("Failed to open file for writing: " + os_error_text(temporary.error())));
  auto& [fd, temporary_path] = *temporary;
  auto fail = [&](int code) {
    std::error_code ignored;
    fs::remove(temporary_path, ignored);
    return std::unexpected(ToolError::internal("Failed to write file: " + os_error_text(code)));
  };
  if (fs::is_regular_file(existing)) {
    // The new file keeps the old one's permissions, and with append its content first.
    ::fchmod(fd.get(), static_cast<mode_t>(existing.permissions()) & 07777);
    if (input.append) {
      std::ifstream in(target, std::ios::binary);
      if (!in) return fail(errno);
      std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!kestrune::base::write_all(fd.get(), old)) return fail(errno);
    }
  }
  if (!kestrune::base::write_all(fd.get(), data)) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  fd.reset();
  if (::rename(temporary_path.c_str(), target.c_str()) != 0) return fail(errno);
  return WriteOutput{.path = display_text(path), .bytes_written = data.size()};
}

}  // namespace tool_file_ops
