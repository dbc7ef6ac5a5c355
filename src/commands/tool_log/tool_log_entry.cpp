/*
 * Builds the log's path and shortens long texts by cutting out their middle without splitting a
 * UTF-8 character.
 */
#include "commands/tool_log/tool_log_entry.h"

namespace kestrune::commands::tool_log {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string tool_log_path(const std::string& dir) { return dir + "/logs/tool-use.jsonl"; }

// With `max` 9, "abcdefghijkl" keeps 6 bytes at the head and 3 at the tail, with "[3 omitted]"
// between them. `max` bounds the kept text only; the marker comes on top.
std::string truncate_middle(std::string_view text, std::size_t max) {
  if (text.size() <= max) return std::string(text);
  std::size_t head = max * 2 / 3;
  while (head > 0 && is_continuation(static_cast<unsigned char>(text[head]))) --head;
  const std::size_t tail_length = max / 3;
  std::size_t tail = text.size() - tail_length;
  // Forward to the next character start, at most tail_length steps; none found leaves no tail.
  std::size_t steps = 0;
  while (tail < text.size() && is_continuation(static_cast<unsigned char>(text[tail])) && steps < tail_length) {
    ++tail;
    ++steps;
  }
  if (tail < text.size() && is_continuation(static_cast<unsigned char>(text[tail]))) tail = text.size();
  std::string out(text.substr(0, head));
  // The number counts bytes, not characters, including those given up to reach character
  // boundaries.
  out += "\xE2\x80\xA6[" + std::to_string(tail - head) + " omitted]\xE2\x80\xA6";
  out += text.substr(tail);
  return out;
}

}  // namespace kestrune::commands::tool_log
