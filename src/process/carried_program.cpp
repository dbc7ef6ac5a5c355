#include "process/carried_program.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace kestrune::process {
namespace {

// Since Linux 6.3 a memory file is made runnable or not on purpose; where vm.memfd_noexec asks,
// one made without saying is refused the exec or logged, and with 2 a runnable one is refused
// (EACCES). Older kernels know no such flag and refuse it as unknown.
constexpr unsigned kRunnable = 0x0010U;  // MFD_EXEC

int write_all(int fd, std::span<const unsigned char> image) {
  while (!image.empty()) {
    const ssize_t written = ::write(fd, image.data(), image.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : EIO;
    image = image.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

std::expected<base::UniqueFd, int> sealed_memory_file(const char* name, std::span<const unsigned char> image) {
  base::UniqueFd file(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING | kRunnable));
  if (!file && errno == EINVAL) file.reset(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!file) return std::unexpected(errno);
  if (const int error = write_all(file.get(), image); error != 0) return std::unexpected(error);
  // No one changes it from here on.
  if (::fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    return std::unexpected(errno);
  return file;
}

// Where a file of no name may be made: the user's runtime folder, the home folder, then the
// system's temporary folders. Only those on a file system that runs programs are taken.
std::vector<std::string> unnamed_file_folders() {
  std::vector<std::string> folders;
  for (const char* name : {"XDG_RUNTIME_DIR", "HOME"}) {
    if (const char* folder = std::getenv(name); folder && folder[0] == '/') folders.emplace_back(folder);
  }
  for (const char* folder : {"/tmp", "/var/tmp", "/dev/shm"}) folders.emplace_back(folder);
  return folders;
}

// A file of no name in `folder` holding `image`, open read-only; none where the folder's file
// system cannot make one or runs no program.
base::UniqueFd unnamed_file(const std::string& folder, std::span<const unsigned char> image) {
  // O_EXCL: it can never be given a name either. Its mode lets no one write it.
  const base::UniqueFd written(::open(folder.c_str(), O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0500));
  if (!written) return {};
  struct statvfs mount {};
  if (::fstatvfs(written.get(), &mount) != 0 || (mount.f_flag & ST_NOEXEC) != 0) return {};
  if (write_all(written.get(), image) != 0) return {};
  // Run through a descriptor that cannot write; the writable one goes, as the kernel runs no file
  // still open for writing.
  return base::UniqueFd(
      ::open(("/proc/self/fd/" + std::to_string(written.get())).c_str(), O_RDONLY | O_CLOEXEC));
}

}  // namespace

std::expected<CarriedProgram, int> carried_program(const char* name, std::span<const unsigned char> image) {
  auto sealed = sealed_memory_file(name, image);
  if (sealed) return CarriedProgram{std::move(*sealed), true};
  for (const auto& folder : unnamed_file_folders()) {
    if (base::UniqueFd file = unnamed_file(folder, image)) return CarriedProgram{std::move(file), false};
  }
  return std::unexpected(sealed.error());
}

}  // namespace kestrune::process
