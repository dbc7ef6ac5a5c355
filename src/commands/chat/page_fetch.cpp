#include "commands/chat/page_fetch.h"

#include <charconv>
#include <chrono>

#include "base/logger.h"
#include "base/utf8.h"
#include "commands/chat/chat_tool_events.h"
#include "commands/chat/injection_filter.h"
#include "commands/chat/page_text.h"
#include "commands/tool_log/tool_log_entry.h"
#include "commands/tool_log/tool_log_writer.h"
#include "commands/usage/iso_time.h"
#include "net/redirect_chain.h"
#include "net/web_address.h"
#include "providers/provider_settings.h"
#include "providers/wire_text.h"

namespace kestrune::commands::chat {
namespace {

constexpr std::string_view kScriptNote =
    "\n\n[NOTE: This page appears to use JavaScript rendering. The content above may be incomplete \u2014 the page "
    "shell was fetched but the main body may load dynamically. Consider asking the user to paste the content "
    "directly if critical information is missing.]";

net::HttpClient page_client() {
  net::ClientOptions options;
  options.timeout = std::chrono::seconds(20);
  options.default_headers = {{"User-Agent", std::string(kPageUserAgent)}};
  return net::HttpClient(options);
}

net::RedirectOptions page_request_options() {
  net::RedirectOptions options;
  options.headers = {{"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
                     {"Accept-Language", "en-US,en;q=0.9"}};
  return options;
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

tool_log::ToolLogEntry page_log_entry(const std::string& url) {
  tool_log::ToolLogEntry entry;
  entry.ts = usage::now_iso8601();
  entry.tool = "fetch_page";
  entry.source = "chat";
  entry.provider = "web";
  entry.input_summary = tool_log::truncate_middle(url, 200);
  return entry;
}

}  // namespace

PageFetchSettings page_fetch_settings() {
  PageFetchSettings settings;
  settings.allow_local_addresses = providers::provider_settings().allow_local_addresses;
  if (auto text = base::utf8_env("KESTRUNE_FETCH_PAGE_MAX_BYTES")) {
    std::size_t bytes = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), bytes);
    if (error == std::errc() && end == text->data() + text->size() && bytes > 0) settings.max_body_bytes = bytes;
  }
  return settings;
}

std::string fetch_page_tool(const std::string& url, const PageFetchSettings& settings, shell::AppHandle& app) {
  if (url.empty()) return "Error: no URL provided";
  const auto start = std::chrono::steady_clock::now();

  net::RedirectOptions options = page_request_options();
  options.max_body_bytes = settings.max_body_bytes;
  options.refuse_local_peers = !settings.allow_local_addresses;
  // Scheme and host of every hop; the connected address is checked again by the client.
  options.check_hop = [allow = settings.allow_local_addresses](const std::string& hop) {
    return net::check_web_address(hop, allow);
  };
  auto fetched = net::get_following_redirects(page_client(), url, options);
  std::string failure;
  if (!fetched) {
    failure = (fetched.error().stage == net::FetchFailure::Stage::Body ? "Failed to read response body: "
                                                                        : "Request failed: ") +
              fetched.error().message;
  } else if (fetched->status < 200 || fetched->status > 299) {
    failure = "HTTP " + std::to_string(fetched->status) + " fetching " + fetched->final_url;
  }
  if (!failure.empty()) {
    auto entry = page_log_entry(url);
    entry.status = "error";
    entry.error = tool_log::truncate_middle(failure, 500);
    entry.duration_ms = elapsed_ms(start);
    tool_log::log_tool_use(std::move(entry), app);
    return "Error fetching URL: " + failure;
  }

  const PageText page = html_to_text(base::to_utf8_lossy(fetched->body));
  const InjectionCheck check = detect_prompt_injection(page.text);
  std::string result = "[FETCHED_WEBPAGE_CONTENT_START]\nSource: " + fetched->final_url + "\n\n" + check.text;
  if (page.js_rendered) result += kScriptNote;
  result += "\n[FETCHED_WEBPAGE_CONTENT_END]";

  if (check.injection_found) {
    shell::emit(app, kFetchInjectionWarning, FetchInjectionWarning{fetched->final_url});
    base::logger_for("kestrune_lib::commands::chat")
        ->warn("[fetch_page] Prompt injection patterns detected in content from: {}", fetched->final_url);
  }
  auto entry = page_log_entry(url);
  entry.status = check.injection_found ? "ok_injection_detected" : page.js_rendered ? "ok_js_rendered" : "ok";
  entry.output_summary = std::to_string(result.size()) + " chars";
  if (check.injection_found) entry.output_summary += " [injection sanitised]";
  if (page.js_rendered) entry.output_summary += " [js-rendered]";
  entry.duration_ms = elapsed_ms(start);
  entry.http_status = static_cast<std::uint16_t>(fetched->status);
  tool_log::log_tool_use(std::move(entry), app);
  return result;
}

std::expected<DownloadedPage, std::string> download_webpage(const std::string& url) {
  const net::RedirectOptions options = page_request_options();
  auto fetched = net::get_following_redirects(page_client(), url, options);
  if (!fetched) {
    return std::unexpected((fetched.error().stage == net::FetchFailure::Stage::Body ? "Failed to read response body: "
                                                                                    : "Request failed: ") +
                           fetched.error().message);
  }
  return DownloadedPage{std::move(fetched->final_url), static_cast<std::uint16_t>(fetched->status),
                        base::to_utf8_lossy(fetched->body)};
}

}  // namespace kestrune::commands::chat
