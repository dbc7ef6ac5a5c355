/*
 * Converts between a file's raw bytes and the text form that inputs and answers carry, without
 * touching the file system itself. Callers check the size before loading the bytes for
 * read_output, and get a write's bytes from write_data.
 */
#include "file_content.h"

#include <system_error>

#include "base/base64.h"
#include "base/os_errors.h"
#include "base/utf8.h"
#include "tool_file_ops/path_policy.h"

namespace tool_file_ops::detail {
using kestrune::base::os_error_text;
using tool_error::ToolError;

tool_error::ToolResult<void> check_read_size(std::uint64_t length, std::uint64_t max_size) {
  // The limit is inclusive: a file of exactly max_size bytes passes.
  if (length <= max_size) return {};
  return std::unexpected(ToolError::invalid_input("File too large: " + std::to_string(length) + " bytes (max: " +
                                                  std::to_string(max_size) + " bytes)"));
}

tool_error::ToolResult<FileOpsOutput> read_output(const std::filesystem::path& path, std::string bytes, bool binary) {
  ReadOutput output;
  output.path = display_text(path);
  output.binary = binary;
  if (binary) {
    output.content = kestrune::base::base64_encode(bytes);
  } else {
    // Checked before the move, so invalid text is refused rather than altered.
    if (!kestrune::base::is_valid_utf8(bytes))
      return std::unexpected(ToolError::invalid_input("File is not valid UTF-8, use binary mode"));
    output.content = std::move(bytes);
  }
  // Counts the content as returned, so 3 bytes read in binary mode give a size of 4.
  output.size = output.content.size();
  return output;
}

tool_error::ToolResult<std::string> write_data(const WriteInput& input) {
  if (!input.binary) return input.content;
  auto decoded = kestrune::base::base64_decode(input.content);
  if (!decoded) return std::unexpected(ToolError::invalid_input("Invalid base64: " + decoded.error()));
  return std::move(*decoded);
}

}  // namespace tool_file_ops::detail
