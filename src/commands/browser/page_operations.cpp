#include "commands/browser/page_operations.h"

#include <thread>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "providers/wire_text.h"

namespace kestrune::commands::browser {
namespace {

using nlohmann::json;
namespace cdp = kestrune::browser;

constexpr std::string_view kScript =
    "(() => { try { "
    "document.querySelectorAll('script,style,noscript,iframe').forEach((e) => e.remove()); "
    "const main = document.querySelector('article, main, [role=\"main\"]'); "
    "if (main) { const t = (main.innerText || main.textContent || '').trim(); "
    "if (t.length >= 300) return JSON.stringify({ title: document.title, text: t.substring(0, 12000) }); } "
    "document.querySelectorAll('nav, header, footer, aside').forEach((e) => e.remove()); "
    "const body = document.body; "
    "const text = ((body && (body.innerText || body.textContent)) || '').trim().substring(0, 12000); "
    "return JSON.stringify({ title: document.title, text }); "
    "} catch (e) { "
    "return JSON.stringify({ title: document.title || '', "
    "text: ((document.body && document.body.innerText) || '').substring(0, 12000) }); "
    "} })()";

std::string text_or_empty(const json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A document load the guard stopped while the page loaded.
std::expected<void, std::string> not_refused(const cdp::CdpConnection& connection) {
  if (connection.refused.empty()) return {};
  return std::unexpected("address not allowed: " + connection.refused.front());
}

// Opens a target, runs `work` on a connection to it and closes the target, on every ending once
// the target exists. The target is closed before the connection is released, so the document
// guard holds until the page is gone.
template <typename T, typename Work>
std::expected<T, std::string> on_new_page(const PageOptions& options, Work&& work) {
  auto opened = options.targets();
  if (!opened) return std::unexpected(opened.error());
  auto connection = cdp::cdp_connect(opened->target.web_socket_url);
  if (!connection) {
    opened->close();
    return std::unexpected(connection.error());
  }
  connection->target_id = opened->target.id;
  // A page read once answers what it shows: a dialog it opens is not left to hold it.
  connection->dismiss_dialogs = true;
  std::expected<T, std::string> result = [&]() -> std::expected<T, std::string> {
    if (options.guard) {
      if (auto guarded = cdp::cdp_guard_documents(*connection, options.guard); !guarded) {
        return std::unexpected(guarded.error());
      }
    }
    return work(*connection);
  }();
  cdp::cdp_close_page(*connection, opened->close, options.close_wait);
  return result;
}

}  // namespace

PageTargets shared_browser_targets() {
  return []() -> std::expected<OpenedTarget, std::string> {
    auto endpoint = cdp::launch_chrome();
    if (!endpoint) return std::unexpected(endpoint.error());
    auto target = cdp::cdp_new_target(*endpoint);
    if (!target) return std::unexpected(target.error());
    const std::string id = target->id;
    return OpenedTarget{std::move(*target), [endpoint = *endpoint, id] { cdp::cdp_http_get(endpoint, id); }};
  };
}

std::string_view page_text_script() { return kScript; }

std::string limit_page_text(std::string text) {
  if (text.size() <= kPageTextLimit) return text;
  std::string cut(providers::utf8_prefix(text, kPageTextLimit));
  cut += "\n\n[\u2026 truncated \u2014 " + std::to_string(text.size()) + " chars total]";
  return cut;
}

std::expected<void, std::string> cdp_navigate(cdp::CdpConnection& connection, const std::string& url,
                                              const PageOptions& options) {
  if (auto sent = cdp::cdp_send(connection, "Page.enable", json::object()); !sent) return std::unexpected(sent.error());
  // The reply, a navigation error text among it, is not examined: the page shows what it shows.
  if (auto sent = cdp::cdp_send(connection, "Page.navigate", {{"url", url}}); !sent) {
    return std::unexpected(sent.error());
  }
  (void)cdp::cdp_wait_for_event(connection, "Page.loadEventFired", options.load_wait);
  std::this_thread::sleep_for(options.settle);
  return {};
}

std::expected<FetchedPage, std::string> cdp_fetch_page_text(const std::string& url, const PageOptions& options) {
  return on_new_page<FetchedPage>(options, [&](cdp::CdpConnection& connection) -> std::expected<FetchedPage, std::string> {
    if (auto loaded = cdp_navigate(connection, url, options); !loaded) return std::unexpected(loaded.error());
    if (auto allowed = not_refused(connection); !allowed) return std::unexpected(allowed.error());
    auto evaluated = cdp::cdp_send(connection, "Runtime.evaluate",
                                   {{"expression", kScript}, {"returnByValue", true}, {"timeout", 10000}});
    if (!evaluated) return std::unexpected(evaluated.error());
    if (auto allowed = not_refused(connection); !allowed) return std::unexpected(allowed.error());
    std::string value = "{}";
    if (evaluated->is_object() && evaluated->contains("result") && (*evaluated)["result"].is_object()) {
      const json& inner = (*evaluated)["result"];
      if (inner.contains("value") && inner["value"].is_string()) value = inner["value"].get<std::string>();
    }
    json parsed = json::parse(value, nullptr, false);
    if (!parsed.is_object()) parsed = json::object();
    return FetchedPage{url, text_or_empty(parsed, "title"), limit_page_text(text_or_empty(parsed, "text"))};
  });
}

std::expected<std::string, std::string> cdp_screenshot_url(const std::string& url, const PageOptions& options) {
  return on_new_page<std::string>(options, [&](cdp::CdpConnection& connection) -> std::expected<std::string, std::string> {
    if (auto sent = cdp::cdp_send(connection, "Emulation.setDeviceMetricsOverride",
                                  {{"width", 1280}, {"height", 800}, {"deviceScaleFactor", 1}, {"mobile", false}});
        !sent) {
      return std::unexpected(sent.error());
    }
    if (auto loaded = cdp_navigate(connection, url, options); !loaded) return std::unexpected(loaded.error());
    if (auto allowed = not_refused(connection); !allowed) return std::unexpected(allowed.error());
    auto shot = cdp::cdp_send(connection, "Page.captureScreenshot", {{"format", "png"}, {"captureBeyondViewport", false}});
    if (!shot) return std::unexpected(shot.error());
    if (auto allowed = not_refused(connection); !allowed) return std::unexpected(allowed.error());
    if (!shot->is_object() || !shot->contains("data") || !(*shot)["data"].is_string()) {
      return std::unexpected(std::string("no screenshot data in CDP response"));
    }
    auto png = base::base64_decode((*shot)["data"].get<std::string>());
    if (!png) return std::unexpected("base64 decode screenshot: " + png.error());
    return std::move(*png);
  });
}

}  // namespace kestrune::commands::browser
