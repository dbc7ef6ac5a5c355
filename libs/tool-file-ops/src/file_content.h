#pragma once
// What the plain and the beneath-the-folder roads of read and write share once a file's bytes are
// at hand: the size limit, the answer's text form and the bytes a write puts down.

#include <cstdint>
#include <filesystem>
#include <string>

#include "tool_error/tool_error.h"
#include "tool_file_ops/file_ops.h"

namespace tool_file_ops::detail {

// "File too large: …" when `length` passes `max_size`.
tool_error::ToolResult<void> check_read_size(std::uint64_t length, std::uint64_t max_size);

// The read's answer for `bytes` of `path`: base64 in binary mode, else the text, which must be UTF-8.
tool_error::ToolResult<FileOpsOutput> read_output(const std::filesystem::path& path, std::string bytes, bool binary);

// The bytes a write puts down: its content, decoded from base64 in binary mode.
tool_error::ToolResult<std::string> write_data(const WriteInput& input);

}  // namespace tool_file_ops::detail
