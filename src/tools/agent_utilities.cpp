/*
 * Helpers around an agent's tool calls: shortening long output, repairing HTML-escaped arguments
 * and turning a given path into an existing directory. The text helpers work on copies and hand
 * back the input when there is nothing to change. resolve_project_path differs in touching the
 * file system, and it reports failure as a message.
 */
#include "tools/agent_utilities.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/utf8.h"
#include "platform/paths.h"

namespace kestrune::commands::agent::utilities {
namespace {

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::size_t boundary_at_or_before(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  // text[end] is the first byte left out; if it is a continuation byte, the cut would split a
  // character. For 61 C3 A9 and limit 2, end moves from 2 to 1, dropping the whole second
  // character.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

// One pass from left to right; inserted text is not searched again within the call. `from` must
// not be empty, or the search would never advance.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (auto found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
    out.append(text, start, found - start);
    out += to;
    start = found + from.size();
  }
  out.append(text, start);
  text = std::move(out);
}

bool is_json(std::string_view text) { return nlohmann::json::accept(text); }

}  // namespace

std::string cap_tool_output(std::string output) {
  if (output.size() <= kToolOutputCap) return output;
  const std::size_t window = boundary_at_or_before(output, kToolOutputCap);
  const std::string_view head(output.data(), window);
  const auto last_break = head.rfind('\n');
  // Prefers to end on a whole line: a window of "ab\ncdef" keeps "ab", without the newline. A
  // window with no newline is kept whole.
  const std::size_t kept = last_break == std::string_view::npos ? window : last_break;
  std::string capped(output, 0, kept);
  // The notice is added after the cut, so the result can exceed the cap. It reports the full size
  // of the uncut output.
  capped += "\n\n... [truncated — output was " + std::to_string(output.size()) + " bytes, showing first " +
            std::to_string(kept) +
            ". To see more content, use read_file(full: true) for complete files or search_code to find specific "
            "patterns.]";
  return capped;
}

// Only these entities are decoded; others, such as &nbsp;, stay as written.
std::string html_unescape(std::string_view text) {
  std::string out(text);
  replace_all(out, "&amp;", "&");
  replace_all(out, "&lt;", "<");
  replace_all(out, "&gt;", ">");
  replace_all(out, "&quot;", "\"");
  replace_all(out, "&#39;", "'");
  replace_all(out, "&#x27;", "'");
  replace_all(out, "&apos;", "'");
  return out;
}

std::string decode_tool_arguments(std::string_view text) {
  // Text that already parses is left alone, so an entity inside a string value survives:
  // {"a":"&lt;"} is unchanged, while {&quot;a&quot;:1} becomes {"a":1}.
  if (is_json(text)) return std::string(text);
  std::string decoded = html_unescape(text);
  return is_json(decoded) ? decoded : std::string(text);
}

// Creates the directory, parents included, when it is absent. The path comes back absolute but not
// canonical: ".." and symbolic links are not resolved.
std::expected<std::string, std::string> resolve_project_path(std::string_view path) {
  const std::string trimmed(base::trim_whitespace(path));
  if (trimmed.empty()) return std::unexpected(std::string("Path cannot be empty"));
  const std::string expanded = platform::expand_tilde(trimmed);
  std::string candidate;
  if (!expanded.empty() && expanded.front() == '/') {
    candidate = expanded;
  } else {
    std::error_code error;
    const auto cwd = std::filesystem::current_path(error);
    if (error) return std::unexpected("Cannot resolve relative path: " + error.message());
    candidate = cwd.string() + "/" + expanded;
  }
  std::error_code error;
  if (!std::filesystem::is_directory(candidate, error)) {
    std::filesystem::create_directories(candidate, error);
    // An error alone is not final: something else may have created the directory in the meantime,
    // so its presence is checked again.
    if (error && !std::filesystem::is_directory(candidate)) {
      return std::unexpected("Directory does not exist and could not be created: " + candidate + ": " +
                             error.message());
    }
    if (!std::filesystem::is_directory(candidate)) {
      return std::unexpected("Directory does not exist and could not be created: " + candidate + ": " +
                             std::strerror(ENOTDIR));
    }
  }
  return base::to_utf8_lossy(candidate);
}

}  // namespace kestrune::commands::agent::utilities
