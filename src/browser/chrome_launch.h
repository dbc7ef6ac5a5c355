#pragma once
// Finding a Chromium-family browser and the one headless browser the program shares: started on
// first use under a lock with a fresh temporary profile and a loopback DevTools port it chose
// itself, kept for later runs, and stopped with its profile removed when the program exits.
// Page targets are opened and closed through its DevTools HTTP endpoint.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::browser {

// The browser program: the first candidate path that exists or program name found on PATH.
std::optional<std::string> find_chrome();

// The loopback DevTools HTTP endpoint of the shared browser, e.g. "http://127.0.0.1:40123".
struct DevToolsEndpoint {
  std::string base_url;
};

// Starts the shared browser unless it is already up.
std::expected<DevToolsEndpoint, std::string> launch_chrome();
// Stops the shared browser, if one is up, and removes its folders, as the program's exit does.
void stop_chrome();

struct CdpTarget {
  std::string id;
  std::string web_socket_url;
};

std::expected<CdpTarget, std::string> cdp_new_target(const DevToolsEndpoint& endpoint);
// Asks the browser to close the target; every outcome is ignored.
void cdp_http_get(const DevToolsEndpoint& endpoint, const std::string& target_id);

// The browser arguments (the profile folder, and "--no-sandbox" only when running as root).
std::vector<std::string> chrome_arguments(const std::string& profile_dir, bool as_root);

}  // namespace kestrune::browser
