#pragma once
// Reads a file as lines ("\n" ends a line, a "\r" before it goes too; the last line needs no
// ending) through a fixed buffer, handing over whole blocks of lines so a caller can test a block
// at once before looking at its lines.

#include <cstddef>
#include <functional>
#include <string_view>

namespace tool_code_search {

inline constexpr std::size_t kReadBuffer = 8 * 1024;

// `block` holds whole lines with their endings (the last line of the file may lack one); false
// from `on_block` stops. False when the file cannot be opened.
bool read_line_blocks(const char* path, const std::function<bool(std::string_view block)>& on_block);

// Calls `on_line` with each line of `block`, endings removed.
void for_each_line(std::string_view block, const std::function<void(std::string_view line)>& on_line);

}  // namespace tool_code_search
