#pragma once
// The computer-use browser page: opening it, the predefined actions a computer-use model names
// on its 1000 × 1000 grid, the state capture after each action, and closing the page.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "browser/chrome_launch.h"
#include "browser/devtools_client.h"

namespace kestrune::providers::google::computer_use {

// A pause inside an action; tests put in a shorter one.
using PauseFn = std::function<void(std::chrono::milliseconds)>;

struct CuBrowser {
  browser::CdpConnection connection;
  std::string target_id;
  std::string current_url;
  std::uint32_t viewport_width = 1280;
  std::uint32_t viewport_height = 800;
  browser::DevToolsEndpoint endpoint;
  PauseFn pause;              // empty: sleep
  bool allow_local = false;   // may "navigate" open loopback and private addresses
  std::string search_url = "https://www.google.com/";

  void wait(std::chrono::milliseconds duration) const;
};

struct CuPageState {
  std::string screenshot;  // base64 PNG
  std::string url;
  std::string title;
};

struct CuOpenOptions {
  PauseFn pause;
  bool allow_local = false;
  std::string search_url = "https://www.google.com/";
};

// Launches or reuses the shared browser, opens a page target, fixes the 1280 × 800 viewport and
// loads the start address.
std::expected<CuBrowser, std::string> cu_open_browser(const std::string& start_url, CuOpenOptions options = {});

std::expected<std::string, std::string> execute_cu_action(CuBrowser& browser, std::string_view name,
                                                          const nlohmann::json& args);
std::expected<CuPageState, std::string> cu_capture_state(CuBrowser& browser);
void close_cdp_target(CuBrowser browser);

std::expected<void, std::string> cu_mouse_event(browser::CdpConnection& connection, double x, double y);
std::expected<void, std::string> cu_key_combo(browser::CdpConnection& connection, std::string_view keys);
std::expected<void, std::string> cu_press_key(browser::CdpConnection& connection, std::string_view key);
std::pair<std::string, std::uint32_t> cu_key_code(std::string_view key);
std::pair<std::int32_t, std::int32_t> scroll_delta(std::string_view direction, std::int32_t amount);

}  // namespace kestrune::providers::google::computer_use
