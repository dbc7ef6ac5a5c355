/*
 * Answers the agents' browser calls by checking the address, opening it in the headless browser
 * and turning the outcome into text. browser_routed adds the current settings and browser_tool
 * picks the handler by name. Both handlers decode their input, pass the address through
 * check_agent_address and open the address it returns, not the one they were sent. The same check
 * goes along as a page guard, so later loads are judged by the same project folder and
 * local-address setting.
 */
#include "commands/browser/agent_browser_tool.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/logger.h"
#include "base/uuid.h"
#include "tools/project_paths.h"
#include "commands/auth/url_codec.h"
#include "commands/browser/browser_commands.h"
#include "commands/permissions/url_guard.h"
#include "net/web_address.h"
#include "platform/paths.h"
#include "providers/provider_settings.h"

namespace kestrune::commands::agent::tools::browser {
namespace {

// Known names without a handler, kept apart so that they get a different answer from an unknown
// name.
constexpr std::array<std::string_view, 6> kNotImplemented = {"browser_click", "browser_type",  "browser_close",
                                                             "browser_wait",  "browser_back", "browser_evaluate"};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The path of a file: address as the browser reads it: query and fragment dropped, backslashes
// taken as separators, escapes decoded. Nothing for another host than the local one.
std::optional<std::string> file_address_path(std::string_view url, std::string& suffix) {
  // The caller has already matched "file" and a colon, so five characters are there to drop.
  std::string_view rest = url.substr(5);  // after "file:"
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  // Drops the nine letters of the host and keeps the slash: "//localhost/tmp/a" ends as "/tmp/a".
  // Any other host fails the next test.
  if (rest.starts_with("localhost/")) rest.remove_prefix(9);
  if (!rest.starts_with('/')) return std::nullopt;
  // Cut before decoding, so an escaped mark stays in the name: "/a%23b?x=1" gives the path "/a#b"
  // and the suffix "?x=1".
  const auto end = rest.find_first_of("?#");
  if (end != std::string_view::npos) suffix = std::string(rest.substr(end));
  std::string path(rest.substr(0, end));
  std::ranges::replace(path, '\\', '/');
  // Comes after the backslash replacement, so an escaped backslash remains a character of the
  // name.
  path = auth::percent_decode(path);
  // A decoded "%00" would end the path early in system calls, which would then see another file
  // than the one checked.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

// Escapes everything but unreserved characters and the slash, so a "#" in a file name becomes
// "%23" and cannot begin a fragment. The suffix is appended as it came.
std::string file_url(const std::filesystem::path& path, std::string_view suffix) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  // Read as unsigned so that the shift below gives 0 to 15 for bytes above 127 as well.
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  out += suffix;
  return out;
}

std::unexpected<AddressRefusal> refused(std::string reason) { return std::unexpected(AddressRefusal{false, std::move(reason)}); }

// The input decoded as the record, or the decoder's text.
template <class T>
std::expected<T, std::string> params(const nlohmann::json& input) {
  return records::from_json<T>(input);
}

// A blocked host is answered with its reason and no lead-in; other refusals carry the lead-in and
// the address but leave the reason out.
std::string refusal_answer(std::string_view lead_in, std::string_view url, const AddressRefusal& refusal) {
  if (refusal.blocked) return "Blocked: " + refusal.reason + " \u2014 " + std::string(url);
  return std::string(lead_in) + "address not allowed: " + std::string(url);
}

// The same rule for every document the page then loads: a redirect or a frame cannot reach
// what the address itself could not.
commands::browser::PageOptions guarded(commands::browser::PageOptions options, std::string project, bool allow_local) {
  // The callback owns its copy of the project path, since it may run after the caller's string is
  // gone. Only the verdict is used; the address returned by the check is dropped.
  options.guard = [project = std::move(project), allow_local](const std::string& address) -> std::expected<void, std::string> {
    auto checked = check_agent_address(address, project, allow_local);
    if (checked) return {};
    return std::unexpected(checked.error().reason);
  };
  return options;
}

std::string navigate(const nlohmann::json& input, const ToolCallContext& context, const BrowserToolSettings& settings) {
  auto decoded = params<BrowserNavigateParams>(input);
  if (!decoded) return "Invalid params for browser_navigate: " + decoded.error();
  constexpr std::string_view kLeadIn = "browser_navigate failed: ";
  auto address = check_agent_address(decoded->url, context.sandbox_path, settings.allow_local_addresses);
  if (!address) return refusal_answer(kLeadIn, decoded->url, address.error());
  auto page = commands::browser::cdp_fetch_page_text(
      *address, guarded(settings.page, context.sandbox_path, settings.allow_local_addresses));
  if (!page) return std::string(kLeadIn) + page.error();
  // An untitled page gives its text alone, without an empty "Title:" line.
  if (page->title.empty()) return page->text;
  return "Title: " + page->title + "\n\n" + page->text;
}

std::string screenshot(const nlohmann::json& input, const ToolCallContext& context, const BrowserToolSettings& settings) {
  auto decoded = params<BrowserScreenshotParams>(input);
  if (!decoded) return "Invalid params for browser_screenshot: " + decoded.error();
  if (decoded->selector) {
    base::logger_for("kestrune_lib::commands::agent::tools::browser")
        ->warn("browser_screenshot: selector cropping not yet implemented, capturing full page");
  }
  constexpr std::string_view kLeadIn = "browser_screenshot failed: ";
  auto address = check_agent_address(decoded->url, context.sandbox_path, settings.allow_local_addresses);
  if (!address) return refusal_answer(kLeadIn, decoded->url, address.error());
  auto png = commands::browser::cdp_screenshot_url(
      *address, guarded(settings.page, context.sandbox_path, settings.allow_local_addresses));
  if (!png) return std::string(kLeadIn) + png.error();
  // A fresh UUID in the name keeps screenshots from colliding in the temporary folder.
  const std::string path = (platform::temp_dir() / ("krn_screenshot_" + base::uuid_v4_text() + ".png")).string();
  // The temporary folder is shared: the file is a new one, never a planted link, and private.
  if (auto written = commands::browser::write_bytes(path, *png, true); !written) {
    return "Failed to write screenshot: " + written.error();
  }
  return "Screenshot captured (" + std::to_string(png->size()) + " bytes). Saved to: " + path;
}

}  // namespace

std::expected<std::string, AddressRefusal> check_agent_address(std::string_view url, std::string_view project_folder,
                                                               bool allow_local) {
  // Without a colon, find gives npos and the whole text is taken as the scheme.
  const std::string scheme = lower_ascii(url.substr(0, url.find(':')));
  // The colon is tested too, because a bare "file" has four characters and file_address_path would
  // cut past its end.
  if (url.find(':') != std::string_view::npos && scheme == "file") {
    std::string suffix;
    auto path = file_address_path(url, suffix);
    // With no project folder, no file may be opened at all.
    if (!path || project_folder.empty()) return refused("only files inside the project folder may be opened");
    auto inside = confine_path(*path, std::filesystem::path(project_folder));
    if (!inside) return refused(inside.error());
    // Built from the confined path, so what is opened is what was checked, with the original query
    // and fragment put back.
    return file_url(*inside, suffix);
  }
  if (scheme != "http" && scheme != "https") return refused("only http, https and project file addresses may be opened");
  // Runs before the local-address check, so a blocked host is reported as blocked even when local
  // addresses are allowed.
  if (auto reason = permissions::check_url_scheme(url)) return std::unexpected(AddressRefusal{true, *reason});
  auto allowed = net::checked_web_address(url, allow_local);
  if (!allowed) return refused(allowed.error());
  return *allowed;
}

// Only the local-address switch comes from the provider settings; the page options keep their
// defaults.
BrowserToolSettings browser_tool_settings() {
  BrowserToolSettings settings;
  settings.allow_local_addresses = providers::provider_settings().allow_local_addresses;
  return settings;
}

std::string browser_tool(std::string_view name, const nlohmann::json& input, const ToolCallContext& context,
                         const BrowserToolSettings& settings) {
  if (name == "browser_navigate") return navigate(input, context, settings);
  if (name == "browser_screenshot") return screenshot(input, context, settings);
  if (std::ranges::find(kNotImplemented, name) != kNotImplemented.end()) {
    return "Browser interaction tools (click/type/eval) are not yet implemented.";
  }
  return "Unknown browser tool: " + std::string(name);
}

// Reads the settings on every call, so a changed switch applies from the next call on.
std::string browser_routed(std::string_view name, const nlohmann::json& arguments, const ToolCallContext& context) {
  return browser_tool(name, arguments, context, browser_tool_settings());
}

}  // namespace kestrune::commands::agent::tools::browser
