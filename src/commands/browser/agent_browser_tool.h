#pragma once
// The agents' "browser_" tools outside a sandbox: `browser_navigate` reads a page's title and
// text, `browser_screenshot` photographs it into the temporary folder, both in the shared
// headless browser. Every answer, failures included, is one text for the model.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/tool_call_context.h"
#include "commands/browser/page_operations.h"
#include "records/records.h"

namespace kestrune::commands::agent::tools::browser {

struct BrowserNavigateParams {
  std::string url;
};
inline auto describe(records::For<BrowserNavigateParams> r) {
  return r.record("BrowserNavigateParams", r.required("url", &BrowserNavigateParams::url));
}

struct BrowserScreenshotParams {
  std::string url;
  std::optional<std::string> selector;
};
inline auto describe(records::For<BrowserScreenshotParams> r) {
  return r.record("BrowserScreenshotParams", r.required("url", &BrowserScreenshotParams::url),
                  r.defaulted("selector", &BrowserScreenshotParams::selector));
}

// Why a model's address may not be opened.
struct AddressRefusal {
  bool blocked = false;  // a blocked host: answered "Blocked: {reason} — {url}" as the sandbox's browser does
  std::string reason;
};

// An http or https address that passes the blocked-host rows and the local-address check, or a
// file: address of a file inside `project_folder`. Answers the address to open: a file inside the
// project is rebuilt from its resolved path, so the browser opens exactly the file checked.
std::expected<std::string, AddressRefusal> check_agent_address(std::string_view url, std::string_view project_folder,
                                                               bool allow_local);

struct BrowserToolSettings {
  bool allow_local_addresses = false;
  commands::browser::PageOptions page;
};
// From "allow local addresses".
BrowserToolSettings browser_tool_settings();

std::string browser_tool(std::string_view name, const nlohmann::json& input, const ToolCallContext& context,
                         const BrowserToolSettings& settings);

// The body every "browser_" name shares, with the settings of the moment.
std::string browser_routed(std::string_view name, const nlohmann::json& arguments, const ToolCallContext& context);

}  // namespace kestrune::commands::agent::tools::browser
