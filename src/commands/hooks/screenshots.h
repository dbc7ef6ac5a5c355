#pragma once
// One PNG of a web page (headless Chromium) or of the screen, saved in the project's
// ".kestrune/screenshots" and answered as base64 with its path.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/hooks/hook_records.h"
#include "commands/hooks/hook_runner.h"

namespace kestrune::commands::hooks {

struct Screenshot {
  std::string base64;
  std::string path;
};

// Where the programs are looked for; tests point them elsewhere.
struct CaptureTools {
  std::vector<std::string> browser_paths = {"/usr/bin/google-chrome", "/usr/bin/google-chrome-stable",
                                            "/usr/bin/chromium",      "/usr/bin/chromium-browser",
                                            "/snap/bin/chromium",     "/usr/bin/brave-browser"};
  std::string screen_program = "import";  // ImageMagick: "import -window root FILE"
  std::chrono::seconds browser_timeout{60};
  std::chrono::seconds screen_timeout{30};
};
const CaptureTools& capture_tools();
void set_capture_tools(CaptureTools tools);

std::optional<std::string> find_screenshot_browser();

std::expected<Screenshot, std::string> take_web_screenshot(const std::string& project_folder,
                                                           const std::optional<std::string>& url,
                                                           std::optional<std::uint64_t> delay_ms);

HookOutcome run_screenshot_action(const AgentHook& hook, const ScreenshotAction& action, std::string_view trigger,
                                  const std::string& project_folder, const EventSink& emit);

std::string base64_encode(std::string_view bytes);

}  // namespace kestrune::commands::hooks
