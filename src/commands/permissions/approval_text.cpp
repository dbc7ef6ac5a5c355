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

using Describer = std::function<ToolApprovalText(const Reader&)>;

const std::unordered_map<std::string_view, Describer>& rows() {
  static const std::unordered_map<std::string_view, Describer> table = {
      {"write_plan_file",
       [](const Reader& a) -> ToolApprovalText {
         const std::string path = a.text("path", "unknown");
         return {"Write plan: " + path, base::fill("{} ({} bytes, plans/ directory)", path, a.text("content").size())};
       }},
      {"browser_navigate",
       [](const Reader& a) -> ToolApprovalText {
         const std::string url = a.text("url", "unknown");
         return {"Navigate browser to: " + url, url};
       }},
      {"browser_click",
       [](const Reader& a) -> ToolApprovalText {
         const std::string selector = a.text("selector", "?");
         return {"Click: " + selector, "CSS selector: " + selector};
       }},
      {"browser_type",
       [](const Reader& a) -> ToolApprovalText {
         return {"Type into: " + a.text("selector", "?"), "Text: \"" + cut(a.text("text"), 30) + "\""};
       }},
      {"browser_get_text",
       [](const Reader& a) -> ToolApprovalText {
         return {"Get text: " + a.text("selector", "body"), "Extracts text content"};
       }},
      {"browser_get_html",
       [](const Reader& a) -> ToolApprovalText {
         return {"Get HTML: " + a.text("selector", "page"), "Extracts HTML content"};
       }},
      {"browser_screenshot",
       [](const Reader& a) -> ToolApprovalText {
         return {std::string("Take ") + (a.flag("full_page") ? "full-page screenshot" : "viewport screenshot"),
                 "Captures current page"};
       }},
      {"browser_eval_js", [](const Reader& a) -> ToolApprovalText { return {"Evaluate JS", a.text("script")}; }},
      {"browser_close", [](const Reader&) -> ToolApprovalText { return {"Close browser", "Kills browser instance"}; }},
      {"task_create",
       [](const Reader& a) -> ToolApprovalText {
         return {"Create task: " + a.text("title", "untitled"), "Priority: " + a.text("priority", "medium")};
       }},
      {"task_update",
       [](const Reader& a) -> ToolApprovalText {
         return {"Update task: " + cut(a.text("id", "?"), 8), "Status → " + a.text("status", "unchanged")};
       }},
      {"task_add_note",
       [](const Reader& a) -> ToolApprovalText {
         return {"Add note to task: " + cut(a.text("id", "?"), 8), cut(a.text("note"), 100)};
       }},
      {"generate_extension",
       [](const Reader& a) -> ToolApprovalText {
         const Reader manifest = a.embedded("manifest_json", "{}");
         const std::string id = manifest.text("id", "unknown");
         return {"Create extension: " + manifest.text("name", "unknown"),
                 base::fill("ID: {} — saves JSON manifest to ~/.kestrune/extensions/{}/manifest.json", id, id)};
       }},
  };
  return table;
}

}  // namespace

ToolApprovalText describe_tool_for_approval(std::string_view tool_name, std::string_view arguments) {
  if (const auto* tool = agent::tools::installed_tool(tool_name)) {
    if (tool->approval) return tool->approval(Reader::parse(arguments));
    return {"Execute tool: " + std::string(tool_name), std::string(arguments)};
  }
  const auto& table = rows();
  if (auto row = table.find(tool_name); row != table.end()) return row->second(Reader::parse(arguments));
  if (tool_name.substr(0, 4) == "ext_") return {"Extension tool: " + std::string(tool_name), std::string(arguments)};
  return {"Execute tool: " + std::string(tool_name), std::string(arguments)};
}

}  // namespace kestrune::commands::permissions
