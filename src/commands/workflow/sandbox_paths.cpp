/*
 * Turns a sandbox path into a canonical folder, confines paths to it, and reads text files with
 * errors given as strings. resolve_sandbox comes first, as its result is the base inside_sandbox
 * compares with. The name check covers ids before they become part of a path.
 */
#include "commands/workflow/sandbox_paths.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "base/utf8.h"
#include "tools/project_paths.h"

namespace kestrune::commands::workflow {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> resolve_sandbox(std::string_view sandbox_path) {
  // A NUL is refused up front because system calls end a path there and would open a shorter one.
  if (sandbox_path.empty() || sandbox_path.find('\0') != std::string_view::npos)
    return std::unexpected("Sandbox folder not found: " + std::string(sandbox_path));
  std::error_code ec;
  // canonical fails on a path that does not exist, so a missing folder ends here and the next
  // check only meets existing ones.
  auto resolved = fs::canonical(fs::path(sandbox_path), ec);
  if (ec) return std::unexpected("Sandbox folder not found: " + std::string(sandbox_path));
  if (!fs::is_directory(resolved, ec)) return std::unexpected("Sandbox is not a folder: " + std::string(sandbox_path));
  return resolved;
}

std::expected<fs::path, std::string> inside_sandbox(const fs::path& sandbox, const fs::path& path) {
  return agent::tools::confine_path(path, sandbox);
}

// "build.json" and "..a" pass; "a/b" and ".." do not.
bool is_plain_name(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

std::expected<void, std::string> check_plain_name(std::string_view id) {
  if (is_plain_name(id)) return {};
  return std::unexpected("Invalid id (not a plain file name): " + std::string(id));
}

std::expected<std::string, std::string> read_utf8_file(const fs::path& path) {
  std::error_code ec;
  // Opening a folder as a stream can succeed on Linux, so it is ruled out first.
  if (fs::is_directory(path, ec)) return std::unexpected(std::make_error_code(std::errc::is_a_directory).message());
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Copied at once, before another call can change errno; a 0 is reported as ENOENT.
    const int error = errno;
    return std::unexpected(std::error_code(error ? error : ENOENT, std::generic_category()).message());
  }
  std::ostringstream text;
  // An empty file sets failbit on text, which is not looked at, and not on the input.
  text << in.rdbuf();
  if (in.bad()) return std::unexpected(std::make_error_code(std::errc::io_error).message());
  std::string bytes = std::move(text).str();
  if (!base::is_valid_utf8(bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return bytes;
}

}  // namespace kestrune::commands::workflow
