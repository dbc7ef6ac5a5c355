#pragma once
// One PNG of a web page, taken in a page of the shared browser whose every document load (the
// page, its frames and each redirect hop) passes the address check first.

#include <chrono>
#include <expected>
#include <string>

namespace kestrune::browser {

struct PageCaptureFailure {
  bool refused = false;  // an address check stopped the page; `text` is "reason — address"
  std::string text;
};

// The base64 PNG of `url` at 1280 × 800, loaded within `timeout`.
std::expected<std::string, PageCaptureFailure> capture_web_page(const std::string& url, bool allow_local,
                                                                std::chrono::milliseconds timeout);

}  // namespace kestrune::browser
