#pragma once
// One PNG of a web page (the shared headless browser) or of the screen, saved in the project's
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

// The screen capture program and the time limits; tests put in others.
struct CaptureTools {
  std::string screen_program = "import";  // ImageMagick: "import -window root FILE"
  std::chrono::seconds browser_timeout{60};  // for a web page to load in the shared browser
  std::chrono::seconds screen_timeout{30};
};
const CaptureTools& capture_tools();
void set_capture_tools(CaptureTools tools);

// A web page through the shared browser, every document load checked (local and private
// addresses only when `allow_local`), or the screen when `url` is absent.
std::expected<Screenshot, std::string> take_web_screenshot(const std::string& project_folder,
                                                           const std::optional<std::string>& url,
                                                           std::optional<std::uint64_t> delay_ms, bool allow_local);

HookOutcome run_screenshot_action(const AgentHook& hook, const ScreenshotAction& action, std::string_view trigger,
                                  const std::string& project_folder, const EventSink& emit);

std::string base64_encode(std::string_view bytes);

}  // namespace kestrune::commands::hooks
