/*
 * Turns results and failures into the plain text a tool answers with, so an error travels as
 * ordinary text.
 */
#include "tools/tool_results.h"

namespace kestrune::commands::agent::tools {

std::string argument_required(std::string_view argument) {
  return "Error: " + std::string(argument) + " is required";
}

std::string failure_text(std::string_view lead_in, std::string_view message) {
  return std::string(lead_in) + std::string(message);
}

std::string text_or_error(const std::expected<std::string, std::string>& result) {
  return result ? *result : "Error: " + result.error();
}

std::string text_or_na(const std::expected<std::string, std::string>& result) { return result ? *result : "N/A"; }

// max_bytes bounds only the kept text: the marker comes on top, and its number is the full size. A
// cut inside a UTF-8 character moves back to that character's first byte.
std::string cut_output(std::string_view output, std::size_t max_bytes) {
  if (output.size() <= max_bytes) return std::string(output);
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(output[cut]) & 0xC0) == 0x80) --cut;
  return std::string(output.substr(0, cut)) + "...\n[truncated — " + std::to_string(output.size()) + " total bytes]";
}

}  // namespace kestrune::commands::agent::tools
