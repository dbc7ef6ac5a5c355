#pragma once
// Web pages fetched for the chat: the model's fetch_page tool, and the page's download_webpage
// command. Both send an ordinary desktop browser's headers and follow up to 5 redirects within
// 20 seconds in all.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "records/records.h"
#include "shell/app_handle.h"

namespace kestrune::commands::chat {

inline constexpr std::string_view kPageUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 "
    "Safari/537.36";

struct PageFetchSettings {
  // The model chooses the address: loopback and private peers are refused unless allowed.
  bool allow_local_addresses = false;
  // Bytes of a page body read at most (KESTRUNE_FETCH_PAGE_MAX_BYTES); the rest is not read.
  std::size_t max_body_bytes = 5 * 1024 * 1024;
};
// From "allow local addresses" and the environment.
PageFetchSettings page_fetch_settings();

// The tool's answer for the model (markers, source, text, script note) or "Error ..." text; logs
// the tool-use entry and, for injection phrases, sends "chat-fetch-injection-warning".
std::string fetch_page_tool(const std::string& url, const PageFetchSettings& settings, shell::AppHandle& app);

struct DownloadedPage {
  std::string url;
  std::uint16_t status = 0;
  std::string html;
};
inline auto describe(records::For<DownloadedPage> r) {
  return r.record("DownloadedPage", r.required("url", &DownloadedPage::url),
                  r.required("status", &DownloadedPage::status), r.required("html", &DownloadedPage::html));
}

// Any status is an answer; the body is read whole and decoded as UTF-8 (invalid bytes U+FFFD).
std::expected<DownloadedPage, std::string> download_webpage(const std::string& url);

}  // namespace kestrune::commands::chat
