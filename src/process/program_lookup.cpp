#include "process/program_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kestrune::process {
namespace {

constexpr std::string_view kDefaultPath = "/bin:/usr/bin";

// 0 when `candidate` is an executable regular file, otherwise the errno that explains why not.
int check_executable(const std::string& candidate, const std::optional<std::string>& working_dir) {
  std::string on_disk = candidate;
  if (working_dir && !candidate.starts_with('/')) on_disk = *working_dir + "/" + candidate;
  struct stat info {};
  if (::stat(on_disk.c_str(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EACCES;
  if (::access(on_disk.c_str(), X_OK) != 0) return errno;
  return 0;
}

}  // namespace

std::expected<std::string, int> find_program(std::string_view program, const std::optional<std::string>& path,
                                             const std::optional<std::string>& working_dir) {
  if (program.empty()) return std::unexpected(ENOENT);
  if (program.find('/') != std::string_view::npos) return std::string(program);

  const std::string_view search = path ? std::string_view(*path) : kDefaultPath;
  int failure = ENOENT;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = search.find(':', start);
    std::string_view dir = search.substr(start, colon == std::string_view::npos ? colon : colon - start);
    if (dir.empty()) dir = ".";
    std::string candidate(dir);
    candidate += '/';
    candidate += program;
    const int error = check_executable(candidate, working_dir);
    if (error == 0) return candidate;
    // As execvp: a file that exists but may not be run is reported if nothing better turns up.
    if (error == EACCES) failure = EACCES;
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return std::unexpected(failure);
}

}  // namespace kestrune::process
