#include "commands/hooks/screenshots.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/base64.h"
#include "base/fd_writes.h"
#include "base/no_follow_file.h"
#include "base/unique_fd.h"
#include "base/os_errors.h"
#include "browser/chrome_launch.h"
#include "browser/page_capture.h"
#include "tools/media_generated.h"
#include "commands/hooks/shell_command.h"
#include "commands/permissions/url_guard.h"
#include "net/web_address.h"
#include "process/child_process.h"
#include "process/secret_env.h"
#include "providers/provider_settings.h"
#include "shell/event.h"

namespace kestrune::commands::hooks {
namespace {

namespace fs = std::filesystem;

std::mutex tools_mutex;
CaptureTools& tools_cell() {
  static CaptureTools tools;
  return tools;
}

// Only web pages go to the browser; an option-like or local address never does (local ones
// only when the setting allows them). The browser is given the address as checked.
std::expected<std::string, std::string> allowed_url(const std::string& url, bool allow_local) {
  const bool web = url.starts_with("http://") || url.starts_with("https://") || url.starts_with("HTTP://") ||
                   url.starts_with("HTTPS://");
  auto reason = permissions::check_url_scheme(url);
  if (!reason && !web) reason = "Blocked URL scheme";
  if (!reason) {
    auto allowed = net::checked_web_address(url, allow_local);
    if (allowed) return *allowed;
    reason = allowed.error();
  }
  return std::unexpected("Blocked: " + *reason + " — " + url);
}

std::expected<void, std::string> write_file(const fs::path& file, const std::string& bytes) {
  const base::UniqueFd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!out || !base::write_all(out.get(), bytes))
    return std::unexpected("Failed to save screenshot: " + base::os_error_numbered(errno));
  return {};
}

// Our stand-in for "screencapture", which this platform lacks: ImageMagick's import of the root
// window, with the same texts.
std::expected<void, std::string> capture_screen(const fs::path& file) {
  process::RunOptions options;
  options.timeout = capture_tools().screen_timeout;
  options.output_cap = 64 * 1024;
  process::without_secrets(options);
  const std::vector<std::string> args = {"-window", "root", "png:" + file.string()};
  auto run = process::run(capture_tools().screen_program, args, options);
  if (!run) return std::unexpected("screencapture failed: " + run.error());
  if (run->ending == process::Ending::TimedOut || run->ending == process::Ending::Cancelled)
    return std::unexpected("screencapture failed: " + run->describe());
  if (!run->succeeded()) return std::unexpected("screencapture exited with status: " + run->describe());
  return {};
}

}  // namespace

const CaptureTools& capture_tools() {
  std::lock_guard lock(tools_mutex);
  return tools_cell();
}

void set_capture_tools(CaptureTools tools) {
  std::lock_guard lock(tools_mutex);
  tools_cell() = std::move(tools);
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], rest == 2 ? kAlphabet[(v >> 6) & 63] : '=', '='};
  }
  return out;
}

std::expected<Screenshot, std::string> take_web_screenshot(const std::string& project_folder,
                                                           const std::optional<std::string>& url,
                                                           std::optional<std::uint64_t> delay_ms, bool allow_local) {
  if (delay_ms && *delay_ms >= 1 && *delay_ms <= 30000)
    std::this_thread::sleep_for(std::chrono::milliseconds(*delay_ms));
  const fs::path folder = fs::path(project_folder) / ".kestrune" / "screenshots";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected("Failed to create screenshots dir: " + base::os_error_numbered(error));
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  const fs::path file = folder / (std::to_string(millis) + ".png");
  if (url) {
    auto target = allowed_url(*url, allow_local);
    if (!target) return std::unexpected(target.error());
    if (!browser::find_chrome())
      return std::unexpected(std::string("Chrome/Chromium not found. Install Google Chrome for web screenshots."));
    auto png = browser::capture_web_page(*target, allow_local, capture_tools().browser_timeout);
    if (!png) {
      if (png.error().refused) return std::unexpected("Blocked: " + png.error().text);
      return std::unexpected("Failed to capture the page: " + png.error().text);
    }
    auto bytes = base::base64_decode(*png);
    if (!bytes) return std::unexpected("Failed to capture the page: " + bytes.error());
    if (auto written = write_file(file, *bytes); !written) return std::unexpected(written.error());
    return Screenshot{std::move(*png), file.string()};
  }
  if (auto captured = capture_screen(file); !captured) return std::unexpected(captured.error());
  if (!fs::exists(file, error)) return std::unexpected(std::string("Screenshot file was not created"));
  // The system's own words for a failure, as opening or reading met it.
  const base::UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return std::unexpected("Failed to read screenshot: " + base::os_error_numbered(errno));
  auto bytes = base::read_all(in.get());
  if (!bytes) return std::unexpected("Failed to read screenshot: " + base::os_error_numbered(bytes.error()));
  return Screenshot{base64_encode(*bytes), file.string()};
}

HookOutcome run_screenshot_action(const AgentHook& hook, const ScreenshotAction& action, std::string_view trigger,
                                  const std::string& project_folder, const EventSink& emit) {
  HookOutcome outcome;
  outcome.result = {hook.name, std::string(trigger), "screenshot", false, std::nullopt, std::nullopt, std::nullopt};
  auto shot = take_web_screenshot(project_folder, action.url, action.delay_ms,
                                  providers::provider_settings().allow_local_addresses);
  if (!shot) {
    outcome.result.output = shot.error();
    return outcome;
  }
  if (emit) {
    agent::support::MediaGenerated media{"hook-" + hook.name, "image", std::move(shot->base64), "png",
                                         "Hook: " + hook.name, std::nullopt};
    emit(agent::support::kMediaGenerated.name, shell::payload_text(media));
  }
  outcome.result.output = "Screenshot captured";
  outcome.result.format = "png";
  outcome.result.success = true;
  return outcome;
}

}  // namespace kestrune::commands::hooks
