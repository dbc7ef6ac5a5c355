#pragma once
// The page's browser commands: a page's title and text, and a screenshot filed in the gallery.

#include <expected>
#include <string>

#include "commands/browser/page_operations.h"
#include "records/records.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::browser {

struct BrowserUrlArgs {
  std::string url;
};
inline auto describe(records::For<BrowserUrlArgs> r) {
  return r.record("BrowserUrlArgs", r.required("url", &BrowserUrlArgs::url));
}

// The address is taken as sent: only the page calls these.
std::expected<FetchedPage, std::string> browser_fetch_page(const std::string& url, const PageOptions& options = {});
// The new gallery item's id.
std::expected<std::string, std::string> browser_screenshot_url(const std::string& url, shell::AppHandle& app,
                                                               const PageOptions& options = {});

// Writes `bytes` to `path`, creating or replacing it: the system's error text on failure.
std::expected<void, std::string> write_bytes(const std::string& path, std::string_view bytes, bool exclusive);

}  // namespace kestrune::commands::browser
