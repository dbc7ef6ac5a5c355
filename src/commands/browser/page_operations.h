#pragma once
// The page operations on the shared browser: open a page and let it load, read its title and
// readable text, and photograph it. Each call opens a page target of its own, uses it once and
// closes it, whatever the outcome, while its connection (and the document guard on it) still holds.
// A JavaScript dialog the page opens is dismissed, so the page answers what it shows.

#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "browser/chrome_launch.h"
#include "browser/devtools_client.h"
#include "records/records.h"

namespace kestrune::commands::browser {

struct FetchedPage {
  std::string url;  // as requested, not the address after redirects
  std::string title;
  std::string text;
};
inline auto describe(records::For<FetchedPage> r) {
  return r.record("FetchedPage", r.required("url", &FetchedPage::url), r.required("title", &FetchedPage::title),
                  r.required("text", &FetchedPage::text));
}

inline constexpr std::size_t kPageTextLimit = 12'000;

// A page target and how to close it, in the browser that opened it.
struct OpenedTarget {
  kestrune::browser::CdpTarget target;
  std::function<void()> close;
};
// Where a page operation gets its target: the shared browser by default; tests stand in a
// scripted target.
using PageTargets = std::function<std::expected<OpenedTarget, std::string>()>;
PageTargets shared_browser_targets();

struct PageOptions {
  std::chrono::milliseconds load_wait{20'000};
  std::chrono::milliseconds settle{600};
  // When set, every document the page loads (the page, its frames, each redirect hop) passes it
  // first; a refused load fails the operation with "address not allowed: {reason — address}".
  kestrune::browser::AddressGuard guard;
  // How long the close waits for the browser to end the page's connection, the guard still on.
  std::chrono::milliseconds close_wait = kestrune::browser::kCdpCloseWait;
  PageTargets targets = shared_browser_targets();
};

// "Page.enable", "Page.navigate", the load event awaited (its failure ignored), the settle pause.
std::expected<void, std::string> cdp_navigate(kestrune::browser::CdpConnection& connection, const std::string& url,
                                              const PageOptions& options = {});

std::expected<FetchedPage, std::string> cdp_fetch_page_text(const std::string& url, const PageOptions& options = {});

// The PNG of the 1280 × 800 viewport.
std::expected<std::string, std::string> cdp_screenshot_url(const std::string& url, const PageOptions& options = {});

// The extracted text cut to 12,000 bytes at a character boundary, with the note of its length.
std::string limit_page_text(std::string text);

// The extraction script, one expression whose value is the JSON text of {title, text}.
std::string_view page_text_script();

}  // namespace kestrune::commands::browser
