#include "base/program_folder.h"

#include <system_error>

namespace kestrune::base {

std::optional<std::filesystem::path> running_program_folder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return program.parent_path();
}

}  // namespace kestrune::base
