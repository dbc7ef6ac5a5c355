/*
 * Takes a screenshot by opening a fresh target in the shared browser, guarding its document loads,
 * navigating, waiting for the load event and asking for a PNG. The order matters: the guard is in
 * place before the navigation, and once connected, success and failure alike pass through the
 * guarded close. Refusals gather in the connection's refused list, which is consulted after the
 * navigation and again after the screenshot.
 */
#include "browser/page_capture.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "browser/chrome_launch.h"
#include "browser/devtools_client.h"
#include "net/web_address.h"

namespace kestrune::browser {
namespace {

using nlohmann::json;

// For failures other than an address refusal, hence the false flag.
std::unexpected<PageCaptureFailure> failure(std::string text) { return std::unexpected(PageCaptureFailure{false, std::move(text)}); }

std::expected<std::string, PageCaptureFailure> capture_in(CdpConnection& connection, const std::string& url,
                                                          std::chrono::milliseconds timeout) {
  // Reports the first refusal only; later ones stay in the connection's list.
  const auto refusal = [&]() -> std::optional<PageCaptureFailure> {
    if (connection.refused.empty()) return std::nullopt;
    return PageCaptureFailure{true, connection.refused.front()};
  };
  // Page events are reported only once this domain is enabled, so without it the wait for
  // Page.loadEventFired would time out.
  if (auto sent = cdp_send(connection, "Page.enable", json::object()); !sent) return failure(sent.error());
  if (auto sent = cdp_send(connection, "Emulation.setDeviceMetricsOverride",
                           {{"width", 1280}, {"height", 800}, {"deviceScaleFactor", 1}, {"mobile", false}});
      !sent) {
    return failure(sent.error());
  }
  auto navigated = cdp_send(connection, "Page.navigate", {{"url", url}});
  if (!navigated) return failure(navigated.error());
  // Checked before errorText, since a blocked navigation also comes back as a load error and the
  // caller would lose the refused flag and the reason.
  if (auto refused = refusal()) return std::unexpected(*refused);
  if (navigated->is_object() && navigated->contains("errorText") && (*navigated)["errorText"].is_string()) {
    return failure("Failed to load page: " + (*navigated)["errorText"].get<std::string>());
  }
  // The load event may arrive while an earlier command awaits its reply; cdp_send parks it and
  // this wait finds it there. The timeout covers this wait alone, as each command has its own
  // limit.
  if (auto loaded = cdp_wait_for_event(connection, "Page.loadEventFired", timeout); !loaded) {
    return failure(loaded.error());
  }
  auto shot = cdp_send(connection, "Page.captureScreenshot", {{"format", "png"}, {"captureBeyondViewport", false}});
  if (!shot) return failure(shot.error());
  // A frame or a late redirect refused while the page loaded spoils the whole picture.
  if (auto refused = refusal()) return std::unexpected(*refused);
  if (!shot->is_object() || !shot->contains("data") || !(*shot)["data"].is_string()) {
    return failure("no screenshot data");
  }
  return (*shot)["data"].get<std::string>();
}

}  // namespace

std::expected<std::string, PageCaptureFailure> capture_web_page(const std::string& url, bool allow_local,
                                                                std::chrono::milliseconds timeout) {
  auto endpoint = launch_chrome();
  if (!endpoint) return failure(endpoint.error());
  auto target = cdp_new_target(*endpoint);
  if (!target) return failure(target.error());
  // Whatever the outcome, the page does not stay open in the shared browser; it is closed while
  // the guard still holds on its connection.
  const auto close = [&] { cdp_http_get(*endpoint, target->id); };
  auto connection = cdp_connect(target->web_socket_url);
  if (!connection) {
    close();
    return failure(connection.error());
  }
  // Set before the first command, so that the end of another target isn't taken for the end of
  // this page.
  connection->target_id = target->id;
  // Run on the spot as a lambda so that its early returns still lead to the close below.
  auto captured = [&]() -> std::expected<std::string, PageCaptureFailure> {
    // allow_local is captured by value because the connection keeps this guard and calls it during
    // the close, after the lambda has returned.
    auto guarded = cdp_guard_documents(*connection, [allow_local](const std::string& address) {
      return net::check_web_address(address, allow_local);
    });
    if (!guarded) return failure(guarded.error());
    return capture_in(*connection, url, timeout);
  }();
  cdp_close_page(*connection, close, kCdpCloseWait);
  return captured;
}

}  // namespace kestrune::browser
