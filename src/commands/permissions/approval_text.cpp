#include "commands/permissions/approval_text.h"

#include <functional>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/fill.h"
#include "tools/approval_args.h"
#include "tools/tool_table.h"

namespace kestrune::commands::permissions {
namespace {

using json = nlohmann::json;

using Reader = agent::tools::ApprovalArgs;
using agent::tools::approval::cut;
using agent::tools::approval::joined;
using agent::tools::approval::line_count;

using Describer = std::function<ToolApprovalText(const Reader&)>;

ToolApprovalText edit_text(const Reader& a) {
  const std::string search = a.is_text("search") ? a.text("search") : a.text("search_content");
  return {base::fill("{} ({} match): {}", a.flag("dry_run") ? "Preview edit" : "Edit file",
                      a.text("match_mode", "exact"), a.text("file_path", "unknown")),
          base::fill("Replace: {}...", cut(search, 80))};
}

const std::unordered_map<std::string_view, Describer>& rows() {
  static const std::unordered_map<std::string_view, Describer> table = {
      {"edit_file", edit_text},
      {"search_and_replace_in_file", edit_text},
      {"write_file",
       [](const Reader& a) -> ToolApprovalText {
         const std::string path = a.text("path", "unknown");
         return {"Write to file: " + path, base::fill("{} ({} bytes)", path, a.text("content").size())};
       }},
      {"replace_lines",
       [](const Reader& a) -> ToolApprovalText {
         const auto start = a.count("start_line");
         const auto end = a.count("end_line");
         const std::uint64_t old_lines = end < start ? 1 : end - start + 1;
         return {base::fill("Replace lines {}-{} in {}", start, end, a.text("file_path", "unknown")),
                 base::fill("{} lines → {} lines", old_lines, line_count(a.text("new_content")))};
       }},
      {"execute_command",
       [](const Reader& a) -> ToolApprovalText {
         std::string preview = a.text("command");
         if (auto args = a.texts("args"); args && !args->empty()) preview += " " + joined(*args, " ");
         return {"Execute shell command", preview};
       }},
      {"execute_code",
       [](const Reader& a) -> ToolApprovalText {
         const std::string code = a.text("code");
         return {base::fill("Execute {} code ({} chars)", a.text("language", "unknown"), code.size()), code};
       }},
      {"move_to_trash",
       [](const Reader& a) -> ToolApprovalText {
         auto paths = a.texts("paths");
         return {"Move to trash: " + cut(paths ? joined(*paths, ", ") : "unknown", 100),
                 "Files moved to system trash (recoverable)"};
       }},
      {"take_screenshot",
       [](const Reader& a) -> ToolApprovalText {
         const std::string url = a.text("url", "desktop");
         return {"Capture screenshot: " + cut(url, 80), cut(url, 200)};
       }},
      {"create_build_script",
       [](const Reader& a) -> ToolApprovalText {
         const std::string platform = a.text("platform", "unknown");
         return {base::fill("Create build script ({}): {}", platform, a.text("output_path", "./build.sh")),
                 "Writes executable .sh for platform: " + platform};
       }},
  };
  return table;
}

}  // namespace

ToolApprovalText describe_tool_for_approval(std::string_view tool_name, std::string_view arguments) {
  if (const auto* tool = agent::tools::called_tool(tool_name)) {
    if (tool->approval) return tool->approval(Reader::of_call(tool_name, arguments));
    return {"Execute tool: " + std::string(tool_name), std::string(arguments)};
  }
  const auto& table = rows();
  if (auto row = table.find(tool_name); row != table.end()) return row->second(Reader::parse(arguments));
  return {"Execute tool: " + std::string(tool_name), std::string(arguments)};
}

}  // namespace kestrune::commands::permissions
