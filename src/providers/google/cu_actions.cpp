#include "providers/google/cu_actions.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>
#include <thread>

#include "net/web_address.h"

namespace kestrune::providers::google::computer_use {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::int64_t int_arg(const json& args, std::string_view key, std::int64_t fallback) {
  if (!args.is_object()) return fallback;
  auto found = args.find(key);
  if (found == args.end()) return fallback;
  if (found->is_number_integer() && !found->is_number_unsigned()) return found->get<std::int64_t>();
  if (found->is_number_unsigned()) {
    auto value = found->get<std::uint64_t>();
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(value);
    }
  }
  return fallback;
}

std::string text_arg(const json& args, std::string_view key, std::string_view fallback) {
  if (args.is_object()) {
    auto found = args.find(key);
    if (found != args.end() && found->is_string()) return found->get<std::string>();
  }
  return std::string(fallback);
}

bool bool_arg(const json& args, std::string_view key, bool fallback) {
  if (args.is_object()) {
    auto found = args.find(key);
    if (found != args.end() && found->is_boolean()) return found->get<bool>();
  }
  return fallback;
}

json pixel(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

std::string utf8_head(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string whole(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

std::string num(std::int64_t value) { return std::to_string(value); }

std::int32_t saturate(double value) {
  if (!std::isfinite(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(std::trunc(value));
}

std::expected<void, std::string> send(browser::CdpConnection& connection, std::string_view method, json params) {
  auto sent = browser::cdp_send(connection, method, std::move(params));
  if (!sent) return std::unexpected(sent.error());
  return {};
}

std::expected<void, std::string> key_events(browser::CdpConnection& connection, const std::string& key, std::optional<int> modifiers) {
  auto [code, virtual_code] = cu_key_code(key);
  json down = {{"type", "keyDown"}, {"key", key}, {"code", code}, {"windowsVirtualKeyCode", virtual_code}};
  if (modifiers) down["modifiers"] = *modifiers;
  if (auto sent = send(connection, "Input.dispatchKeyEvent", down); !sent) return sent;
  down["type"] = "keyUp";
  return send(connection, "Input.dispatchKeyEvent", down);
}

}  // namespace

void CuBrowser::wait(std::chrono::milliseconds duration) const {
  if (pause) {
    pause(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
}

std::pair<std::string, std::uint32_t> cu_key_code(std::string_view key) {
  std::string lower(key);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::vector<std::tuple<std::vector<std::string>, std::string, std::uint32_t>> table = {
      {{"enter", "return"}, "Enter", 13},   {{"tab"}, "Tab", 9},
      {{"escape", "esc"}, "Escape", 27},    {{"backspace"}, "Backspace", 8},
      {{"delete"}, "Delete", 46},           {{"space", " "}, "Space", 32},
      {{"up", "arrowup"}, "ArrowUp", 38},   {{"down", "arrowdown"}, "ArrowDown", 40},
      {{"left", "arrowleft"}, "ArrowLeft", 37}, {{"right", "arrowright"}, "ArrowRight", 39},
      {{"home"}, "Home", 36},               {{"end"}, "End", 35},
      {{"pageup"}, "PageUp", 33},           {{"pagedown"}, "PageDown", 34},
      {{"a"}, "KeyA", 65}, {{"b"}, "KeyB", 66}, {{"c"}, "KeyC", 67},
      {{"v"}, "KeyV", 86}, {{"x"}, "KeyX", 88}, {{"z"}, "KeyZ", 90}};
  for (const auto& [names, code, virtual_code] : table) {
    for (const auto& name : names) {
      if (name == lower) return {code, virtual_code};
    }
  }
  return {"Unidentified", 0};
}

std::pair<std::int32_t, std::int32_t> scroll_delta(std::string_view direction, std::int32_t amount) {
  if (direction == "up") return {0, -amount};
  if (direction == "left") return {-amount, 0};
  if (direction == "right") return {amount, 0};
  return {0, amount};
}

std::expected<void, std::string> cu_mouse_event(browser::CdpConnection& connection, double x, double y) {
  json press = {{"type", "mousePressed"}, {"x", pixel(x)}, {"y", pixel(y)}, {"button", "left"}, {"clickCount", 1}};
  if (auto sent = send(connection, "Input.dispatchMouseEvent", press); !sent) return sent;
  press["type"] = "mouseReleased";
  return send(connection, "Input.dispatchMouseEvent", press);
}

std::expected<void, std::string> cu_key_combo(browser::CdpConnection& connection, std::string_view keys) {
  int modifiers = 0;
  std::string main_key;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = keys.find('+', start);
    std::string part(keys.substr(start, plus == std::string_view::npos ? keys.npos : plus - start));
    std::string lower = part;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "alt") {
      modifiers |= 1;
    } else if (lower == "ctrl" || lower == "control") {
      modifiers |= 2;
    } else if (lower == "meta" || lower == "cmd" || lower == "command") {
      modifiers |= 4;
    } else if (lower == "shift") {
      modifiers |= 8;
    } else {
      main_key = part;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (main_key.empty()) return {};
  return key_events(connection, main_key, modifiers);
}

std::expected<void, std::string> cu_press_key(browser::CdpConnection& connection, std::string_view key) {
  return key_events(connection, std::string(key), std::nullopt);
}

namespace {

// Drops parked load events, so a wait after a navigation is not ended by an earlier load.
void forget_loads(browser::CdpConnection& connection) {
  std::erase_if(connection.pending, [](const json& event) {
    return event.is_object() && event.value("method", json()) == "Page.loadEventFired";
  });
}

// Navigates and waits for the load; a navigation the browser failed (a refused redirect among
// them) has no load to wait for.
std::expected<void, std::string> navigate(browser::CdpConnection& connection, const std::string& url) {
  forget_loads(connection);
  auto sent = browser::cdp_send(connection, "Page.navigate", {{"url", url}});
  if (!sent) return std::unexpected(sent.error());
  if (sent->is_object() && sent->contains("errorText") && (*sent)["errorText"].is_string()) return {};
  (void)browser::cdp_wait_for_event(connection, "Page.loadEventFired", 20000ms);
  return {};
}

// Every document the page loads is checked; only the user's own start address, the page's
// first load, is taken as typed.
browser::AddressGuard page_guard(bool allow_local) {
  auto first = std::make_shared<bool>(true);
  return [allow_local, first](const std::string& url) -> std::expected<void, std::string> {
    if (std::exchange(*first, false)) return {};
    return net::check_web_address(url, allow_local);
  };
}

std::expected<std::string, std::string> run_action(CuBrowser& browser, std::string_view name, const json& args) {
  auto& connection = browser.connection;
  const auto px = [&](std::int64_t grid) { return browser.viewport_width * (static_cast<double>(grid) / 999.0); };
  const auto py = [&](std::int64_t grid) { return browser.viewport_height * (static_cast<double>(grid) / 999.0); };
  const auto fail = [](std::string error) -> std::expected<std::string, std::string> { return std::unexpected(std::move(error)); };
  // The model speaks in a 0-999 grid over the viewport; a point off it is no place on the page.
  const auto off_grid = [&](std::initializer_list<const char*> keys, std::int64_t fallback) -> std::optional<std::string> {
    for (const char* key : keys) {
      const auto value = int_arg(args, key, fallback);
      if (value < 0 || value > 999) return std::string(key) + "=" + num(value) + " is outside the 0-999 grid";
    }
    return std::nullopt;
  };
  if (name == "click_at" || name == "hover_at" || name == "type_text_at") {
    if (auto outside = off_grid({"x", "y"}, 0)) return fail(*outside);
  } else if (name == "scroll_at") {
    if (auto outside = off_grid({"x", "y"}, 500)) return fail(*outside);
  } else if (name == "drag_and_drop") {
    if (auto outside = off_grid({"x", "y", "destination_x", "destination_y"}, 0)) return fail(*outside);
  }

  if (name == "open_web_browser") return "Browser already open";
  if (name == "wait_5_seconds") {
    browser.wait(5000ms);
    return "Waited 5 seconds";
  }
  if (name == "click_at") {
    auto x = int_arg(args, "x", 0), y = int_arg(args, "y", 0);
    double pixel_x = px(x), pixel_y = py(y);
    if (auto sent = cu_mouse_event(connection, pixel_x, pixel_y); !sent) return fail(sent.error());
    browser.wait(800ms);
    return "Clicked at (" + num(x) + "," + num(y) + ") → pixel (" + whole(pixel_x) + "," + whole(pixel_y) + ")";
  }
  if (name == "hover_at") {
    auto x = int_arg(args, "x", 0), y = int_arg(args, "y", 0);
    if (auto sent = send(connection, "Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", pixel(px(x))}, {"y", pixel(py(y))}});
        !sent) {
      return fail(sent.error());
    }
    browser.wait(300ms);
    return "Hovered at (" + num(x) + "," + num(y) + ")";
  }
  if (name == "type_text_at") {
    auto x = int_arg(args, "x", 0), y = int_arg(args, "y", 0);
    std::string text = text_arg(args, "text", "");
    bool press_enter = bool_arg(args, "press_enter", true);
    bool clear = bool_arg(args, "clear_before_typing", true);
    if (auto sent = cu_mouse_event(connection, px(x), py(y)); !sent) return fail(sent.error());
    browser.wait(100ms);
    if (clear) {
      (void)cu_key_combo(connection, "Meta+a");
      browser.wait(50ms);
      (void)cu_press_key(connection, "Backspace");
      browser.wait(50ms);
    }
    if (auto sent = send(connection, "Input.insertText", {{"text", text}}); !sent) return fail(sent.error());
    if (press_enter) {
      browser.wait(50ms);
      if (auto sent = cu_press_key(connection, "Enter"); !sent) return fail(sent.error());
    }
    browser.wait(800ms);
    return "Typed '" + utf8_head(text, 40) + "' at (" + num(x) + "," + num(y) + "), enter=" + (press_enter ? "true" : "false");
  }
  if (name == "key_combination") {
    std::string keys = text_arg(args, "keys", "");
    if (auto sent = cu_key_combo(connection, keys); !sent) return fail(sent.error());
    browser.wait(800ms);
    return "Pressed " + keys;
  }
  if (name == "scroll_document") {
    std::string direction = text_arg(args, "direction", "down");
    auto [dx, dy] = scroll_delta(direction, 500);
    if (auto sent = send(connection, "Runtime.evaluate", {{"expression", "window.scrollBy(" + num(dx) + "," + num(dy) + ")"}});
        !sent) {
      return fail(sent.error());
    }
    browser.wait(800ms);
    return "Scrolled " + direction;
  }
  if (name == "scroll_at") {
    auto x = int_arg(args, "x", 500), y = int_arg(args, "y", 500);
    std::string direction = text_arg(args, "direction", "down");
    auto magnitude = int_arg(args, "magnitude", 800);
    std::int32_t amount = saturate(browser.viewport_height * (static_cast<double>(magnitude) / 999.0));
    auto [dx, dy] = scroll_delta(direction, amount);
    json wheel = {{"type", "mouseWheel"}, {"x", pixel(px(x))}, {"y", pixel(py(y))}, {"deltaX", dx}, {"deltaY", dy}};
    if (auto sent = send(connection, "Input.dispatchMouseEvent", wheel); !sent) return fail(sent.error());
    browser.wait(800ms);
    return "Scrolled " + direction + " at (" + num(x) + "," + num(y) + ")";
  }
  if (name == "drag_and_drop") {
    auto x = int_arg(args, "x", 0), y = int_arg(args, "y", 0);
    auto dx = int_arg(args, "destination_x", 0), dy = int_arg(args, "destination_y", 0);
    json press = {{"type", "mousePressed"}, {"x", pixel(px(x))}, {"y", pixel(py(y))}, {"button", "left"}, {"clickCount", 1}};
    if (auto sent = send(connection, "Input.dispatchMouseEvent", press); !sent) return fail(sent.error());
    browser.wait(100ms);
    json move = {{"type", "mouseMoved"}, {"x", pixel(px(dx))}, {"y", pixel(py(dy))}, {"button", "left"}};
    if (auto sent = send(connection, "Input.dispatchMouseEvent", move); !sent) return fail(sent.error());
    browser.wait(100ms);
    json release = {{"type", "mouseReleased"}, {"x", pixel(px(dx))}, {"y", pixel(py(dy))}, {"button", "left"}, {"clickCount", 1}};
    if (auto sent = send(connection, "Input.dispatchMouseEvent", release); !sent) return fail(sent.error());
    browser.wait(800ms);
    return "Dragged (" + num(x) + "," + num(y) + ") → (" + num(dx) + "," + num(dy) + ")";
  }
  if (name == "navigate" || name == "search") {
    std::string url = name == "navigate" ? text_arg(args, "url", "") : browser.search_url;
    if (name == "navigate") {
      // The model's address is outside input: only web addresses, and no local ones unless
      // allowed; the page loads the address as checked.
      auto allowed = net::checked_web_address(url, browser.allow_local);
      if (!allowed) return fail("navigation refused: " + allowed.error());
      url = std::move(*allowed);
    }
    if (auto loaded = navigate(connection, url); !loaded) return fail(loaded.error());
    browser.wait(800ms);
    if (name == "search") return "Opened Google search";
    browser.current_url = url;
    return "Navigated to " + url;
  }
  if (name == "go_back" || name == "go_forward") {
    bool back = name == "go_back";
    if (auto sent = send(connection, "Runtime.evaluate", {{"expression", back ? "history.back()" : "history.forward()"}});
        !sent) {
      return fail(sent.error());
    }
    browser.wait(800ms);
    return back ? "Navigated back" : "Navigated forward";
  }
  return fail("Unknown CU action: " + std::string(name));
}

}  // namespace

std::expected<std::string, std::string> execute_cu_action(CuBrowser& browser, std::string_view name, const json& args) {
  const std::size_t refused_before = browser.connection.refused.size();
  auto done = run_action(browser, name, args);
  if (browser.connection.refused.size() > refused_before) {
    return std::unexpected("navigation refused: " + browser.connection.refused.back());
  }
  return done;
}

std::expected<CuPageState, std::string> cu_capture_state(CuBrowser& browser) {
  auto shot = browser::cdp_send(browser.connection, "Page.captureScreenshot", {{"format", "png"}, {"captureBeyondViewport", false}});
  if (!shot) return std::unexpected(shot.error());
  if (!shot->is_object() || !shot->contains("data") || !(*shot)["data"].is_string()) {
    return std::unexpected("no screenshot data");
  }
  CuPageState state{(*shot)["data"].get<std::string>(), browser.current_url, ""};
  auto page = browser::cdp_send(browser.connection, "Runtime.evaluate",
                       {{"expression", "JSON.stringify({url: location.href, title: document.title})"}, {"returnByValue", true}});
  if (page) {
    std::string value = "{}";
    if (page->is_object() && page->contains("result") && (*page)["result"].is_object() &&
        (*page)["result"].contains("value") && (*page)["result"]["value"].is_string()) {
      value = (*page)["result"]["value"].get<std::string>();
    }
    auto parsed = json::parse(value, nullptr, false);
    if (parsed.is_object()) {
      if (parsed.contains("url") && parsed["url"].is_string()) state.url = parsed["url"].get<std::string>();
      if (parsed.contains("title") && parsed["title"].is_string()) state.title = parsed["title"].get<std::string>();
    }
  }
  browser.current_url = state.url;
  return state;
}

void close_cdp_target(CuBrowser browser) {
  // Closed while the document guard still holds on the connection, released after.
  browser::cdp_close_page(browser.connection, [&] { browser::cdp_http_get(browser.endpoint, browser.target_id); },
                          browser::kCdpCloseWait);
}

std::expected<CuBrowser, std::string> cu_open_browser(const std::string& start_url, CuOpenOptions options) {
  auto endpoint = browser::launch_chrome();
  if (!endpoint) return std::unexpected(endpoint.error());
  auto target = browser::cdp_new_target(*endpoint);
  if (!target) return std::unexpected(target.error());
  auto connection = browser::cdp_connect(target->web_socket_url);
  if (!connection) {
    browser::cdp_http_get(*endpoint, target->id);
    return std::unexpected(connection.error());
  }
  connection->target_id = target->id;
  CuBrowser browser{std::move(*connection), target->id, start_url, 1280, 800, *endpoint, std::move(options.pause),
                    options.allow_local, options.search_url};
  const auto give_up = [&](std::string error) -> std::expected<CuBrowser, std::string> {
    // A page the run cannot use is closed at once rather than left open in the shared browser.
    browser::cdp_close_page(browser.connection, [&] { browser::cdp_http_get(browser.endpoint, browser.target_id); },
                            browser::kCdpCloseWait);
    return std::unexpected(std::move(error));
  };
  if (auto sent = browser::cdp_send(browser.connection, "Page.enable", json::object()); !sent) return give_up(sent.error());
  (void)browser::cdp_send(browser.connection, "Input.enable", json::object());
  if (auto sent = browser::cdp_send(browser.connection, "Emulation.setDeviceMetricsOverride",
                           {{"width", 1280}, {"height", 800}, {"deviceScaleFactor", 1}, {"mobile", false}});
      !sent) {
    return give_up(sent.error());
  }
  if (auto guarded = browser::cdp_guard_documents(browser.connection, page_guard(browser.allow_local)); !guarded) {
    return give_up(guarded.error());
  }
  if (auto loaded = navigate(browser.connection, start_url); !loaded) return give_up(loaded.error());
  browser.wait(800ms);
  return browser;
}

}  // namespace kestrune::providers::google::computer_use
