#include "knowledge/tool_summaries.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "base/text_lines.h"
#include "base/utf8.h"
#include "knowledge/unicode_text.h"

namespace kestrune::knowledge {
namespace {

constexpr std::string_view kReadHeader = "\u2500\u2500 ";

// The text at `key` when the arguments are an object holding a string there.
std::string text_or(const nlohmann::json& args, const char* key, std::string_view fallback) {
  if (args.is_object()) {
    const auto found = args.find(key);
    if (found != args.end() && found->is_string()) return found->get<std::string>();
  }
  return std::string(fallback);
}

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string read_result_summary(std::string_view result) {
  const std::size_t open = result.find('(');
  const std::size_t close = result.find(" bytes)");
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return "OK: " + std::to_string(result.size()) + " bytes";
  }
  const std::string_view size = result.substr(open + 1, close - open - 1);
  std::string_view name = "file";
  if (result.starts_with(kReadHeader)) {
    const std::string_view rest = result.substr(kReadHeader.size());
    name = rest.substr(0, rest.find(" ("));
  }
  return "OK: read " + std::string(name) + " (" + std::string(size) + " bytes)";
}

}  // namespace

std::string session_log_truncate(std::string_view text, std::size_t max) {
  const std::string_view trimmed = base::trim_whitespace(text);
  if (trimmed.size() <= max) return std::string(trimmed);
  return std::string(trimmed.substr(0, floor_char_boundary(trimmed, max))) + "... [truncated]";
}

std::string session_log_tool_summary(std::string_view tool, std::string_view arguments_json) {
  const auto args = nlohmann::json::parse(arguments_json, nullptr, false);
  if (args.is_discarded()) return session_log_truncate(arguments_json, 300);

  if (tool == "read_file" || tool == "read_full_file") return "path: " + text_or(args, "path", "?");
  if (tool == "write_file") {
    return "path: " + text_or(args, "path", "?") + ", content: " +
           in_quotes(session_log_truncate(text_or(args, "content", ""), 80));
  }
  if (tool == "search_code") {
    return "pattern: " + in_quotes(text_or(args, "pattern", "?")) + ", path: " + text_or(args, "path", ".");
  }
  if (tool == "execute_code") {
    return "lang: " + text_or(args, "language", "?") + ", code: " +
           in_quotes(session_log_truncate(text_or(args, "code", ""), 100));
  }
  if (tool == "execute_command") {
    std::string joined;
    if (args.is_object() && args.contains("args") && args["args"].is_array()) {
      for (const auto& item : args["args"]) {
        if (!item.is_string()) continue;
        if (!joined.empty()) joined += ' ';
        joined += item.get<std::string>();
      }
    }
    return text_or(args, "command", "?") + " " + joined;
  }
  if (tool == "list_directory") {
    bool recursive = false;
    if (args.is_object() && args.contains("recursive") && args["recursive"].is_boolean()) {
      recursive = args["recursive"].get<bool>();
    }
    return "path: " + text_or(args, "path", ".") + ", recursive: " + (recursive ? "true" : "false");
  }
  if (tool == "generate_image" || tool == "generate_video") {
    return "prompt: " + in_quotes(session_log_truncate(text_or(args, "prompt", ""), 120));
  }
  return session_log_truncate(arguments_json, 300);
}

std::string session_log_tool_result(std::string_view tool, std::string_view result) {
  if (result.starts_with("Error")) return session_log_truncate(result, 300);
  if (tool == "read_file" || tool == "read_full_file") return read_result_summary(result);
  if (tool == "write_file") return session_log_truncate(result, 120);
  if (tool == "search_code" || tool == "list_directory") {
    const auto lines = base::split_lines(result);
    return session_log_truncate(lines.empty() ? std::string_view() : lines.front(), 120);
  }
  if (tool == "execute_code" || tool == "execute_command") {
    const auto lines = base::split_lines(result);
    if (lines.size() < 4) return session_log_truncate(result, 300);
    const std::string head = std::string(lines[0]) + "\n" + std::string(lines[1]) + "\n" + std::string(lines[2]);
    return session_log_truncate(head, 200) + "... [" + std::to_string(lines.size()) + " lines total]";
  }
  if (tool == "generate_image" || tool == "generate_video") return session_log_truncate(result, 150);
  return session_log_truncate(result, 300);
}

}  // namespace kestrune::knowledge
