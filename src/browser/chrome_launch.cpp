#include "browser/chrome_launch.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/http_reason.h"
#include "base/utf8.h"
#include "net/http_client.h"
#include "process/kept_child.h"
#include "process/program_lookup.h"

namespace kestrune::browser {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCandidates[] = {
    "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
    "/Applications/Chromium.app/Contents/MacOS/Chromium",
    "/Applications/Google Chrome Canary.app/Contents/MacOS/Google Chrome Canary",
    "/Applications/Brave Browser.app/Contents/MacOS/Brave Browser",
    "/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge",
    "/Applications/Vivaldi.app/Contents/MacOS/Vivaldi",
    "google-chrome",
    "google-chrome-stable",
    "chromium-browser",
    "chromium",
    "brave-browser",
    "microsoft-edge",
    "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
    "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe",
    "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
};

// Chromium puts its single-instance socket at "{TMPDIR}/org.chromium.Chromium.XXXXXX/SingletonSocket",
// and a socket's path has room for 107 bytes: the browser's temporary folder must be this short.
constexpr std::size_t kLongestBrowserTemp = 60;

// The browser this process started, its profile, its temporary folder and its port.
struct SharedBrowser {
  std::shared_ptr<process::KeptChild> child;
  std::filesystem::path profile;
  std::filesystem::path own_temp;  // outside the profile when the profile's path is too long
  std::string base_url;

  ~SharedBrowser() {
    if (child) child->stop();
    std::error_code ignored;
    std::filesystem::remove_all(profile, ignored);
    if (!own_temp.empty()) std::filesystem::remove_all(own_temp, ignored);
  }
};

// A folder of our own for the browser's temporary files, which go with it even when the browser is
// killed: inside the profile, or where the profile's path is too long for the browser's socket, a
// short one under /tmp (named with our process id, so each program's are told apart).
std::optional<std::filesystem::path> browser_temp(const std::filesystem::path& profile, bool& outside_profile) {
  outside_profile = false;
  const std::filesystem::path inside = profile / "tmp";
  std::error_code made;
  if (inside.native().size() <= kLongestBrowserTemp) {
    if (std::filesystem::create_directory(inside, made)) return inside;
    return std::nullopt;
  }
  std::string pattern = "/tmp/kestrune-browser-" + std::to_string(::getpid()) + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  outside_profile = true;
  return std::filesystem::path(pattern);
}

std::mutex browser_mutex;
std::unique_ptr<SharedBrowser>& shared_browser() {
  static std::unique_ptr<SharedBrowser> browser;
  return browser;
}

bool probe(const std::string& base_url) {
  net::Request request;
  request.url = base_url + "/json/version";
  request.timeout = 2s;
  // Up is a 2xx status; the body is never read, so a browser still writing it counts as up.
  auto response = net::HttpClient().open(std::move(request));
  return response && response->status() >= 200 && response->status() <= 299;
}

std::optional<std::string> read_active_port(const std::filesystem::path& profile) {
  std::ifstream file(profile / "DevToolsActivePort");
  std::string port;
  if (!file || !std::getline(file, port)) return std::nullopt;
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return port;
}

}  // namespace

std::optional<std::string> find_chrome() {
  for (const char* candidate : kCandidates) {
    std::string_view entry(candidate);
    if (entry.find('/') != std::string_view::npos || entry.find('\\') != std::string_view::npos) {
      std::error_code error;
      if (std::filesystem::exists(entry, error)) return std::string(entry);
      continue;
    }
    if (auto found = process::find_program(entry, base::utf8_env("PATH"), std::nullopt)) return *found;
  }
  return std::nullopt;
}

std::vector<std::string> chrome_arguments(const std::string& profile_dir, bool as_root) {
  std::vector<std::string> args{"--headless", "--disable-gpu"};
  // The sandbox only stays off where it cannot run: as root.
  if (as_root) args.push_back("--no-sandbox");
  for (const char* flag : {"--disable-dev-shm-usage", "--disable-background-networking", "--disable-default-apps",
                           "--disable-extensions", "--disable-sync", "--disable-translate", "--hide-scrollbars",
                           "--metrics-recording-only", "--mute-audio", "--no-first-run",
                           "--safebrowsing-disable-auto-update"}) {
    args.emplace_back(flag);
  }
  args.push_back("--user-data-dir=" + profile_dir);
  args.push_back("--remote-debugging-address=127.0.0.1");
  args.push_back("--remote-debugging-port=0");
  args.push_back("about:blank");
  return args;
}

std::expected<DevToolsEndpoint, std::string> launch_chrome() {
  std::lock_guard lock(browser_mutex);
  auto& browser = shared_browser();
  if (browser && browser->child->running() && probe(browser->base_url)) return DevToolsEndpoint{browser->base_url};
  browser.reset();

  auto program = find_chrome();
  if (!program) return std::unexpected("Chrome/Chromium not found. Install Chrome to enable browser tools.");
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrune-browser-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::unexpected("Failed to launch Chrome: cannot create a profile folder");
  auto started = std::make_unique<SharedBrowser>();
  started->profile = pattern;
  // Chromium's own temporary files (its single-instance socket folder among them) go in a folder
  // of ours, never loose in the user's temporary folder (where none can be made, they do).
  bool outside_profile = false;
  std::vector<process::EnvChange> env;
  if (const auto own_temp = browser_temp(started->profile, outside_profile)) {
    if (outside_profile) started->own_temp = *own_temp;
    env.push_back({"TMPDIR", own_temp->string()});
  }
  auto child = process::start_kept(*program, chrome_arguments(pattern, ::geteuid() == 0), pattern, env);
  if (!child) return std::unexpected("Failed to launch Chrome: " + child.error());
  started->child = std::move(*child);
  for (int attempt = 0; attempt < 12; ++attempt) {
    std::this_thread::sleep_for(500ms);
    if (!started->child->running()) break;
    auto port = read_active_port(started->profile);
    if (!port) continue;
    std::string base_url = "http://127.0.0.1:" + *port;
    if (probe(base_url)) {
      started->base_url = base_url;
      browser = std::move(started);
      return DevToolsEndpoint{browser->base_url};
    }
  }
  return std::unexpected("Chrome launched but CDP port didn't respond in time.");
}

void stop_chrome() {
  std::lock_guard lock(browser_mutex);
  shared_browser().reset();
}

std::expected<CdpTarget, std::string> cdp_new_target(const DevToolsEndpoint& endpoint) {
  net::Request request;
  request.method = "PUT";
  request.url = endpoint.base_url + "/json/new";
  request.timeout = 10s;
  auto response = net::HttpClient().open(std::move(request));
  if (!response) return std::unexpected("CDP /json/new: " + response.error().message);
  // Reading the body belongs to its parse: a body cut short is an unreadable answer.
  auto body = response->read_all();
  if (!body) return std::unexpected("CDP /json/new parse: " + body.error().message);
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(*body);
  } catch (const nlohmann::json::exception&) {
    return std::unexpected("CDP /json/new parse: " + base::not_understood_text(response->status(), *body));
  }
  if (!parsed.is_object() || !parsed.contains("id") || !parsed["id"].is_string()) {
    return std::unexpected("no id in /json/new response");
  }
  if (!parsed.contains("webSocketDebuggerUrl") || !parsed["webSocketDebuggerUrl"].is_string()) {
    return std::unexpected("no webSocketDebuggerUrl in /json/new response");
  }
  return CdpTarget{parsed["id"].get<std::string>(), parsed["webSocketDebuggerUrl"].get<std::string>()};
}

void cdp_http_get(const DevToolsEndpoint& endpoint, const std::string& target_id) {
  net::Request request;
  request.url = endpoint.base_url + "/json/close/" + target_id;
  request.timeout = 3s;
  (void)net::HttpClient().send(std::move(request));
}

}  // namespace kestrune::browser
