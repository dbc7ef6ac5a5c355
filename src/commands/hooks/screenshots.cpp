#include "commands/hooks/screenshots.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "commands/agent/support/media_generated.h"
#include "commands/hooks/shell_command.h"
#include "commands/permissions/url_guard.h"
#include "process/child_process.h"
#include "process/secret_env.h"

namespace kestrune::commands::hooks {
namespace {

namespace fs = std::filesystem;

std::mutex tools_mutex;
CaptureTools& tools_cell() {
  static CaptureTools tools;
  return tools;
}

std::string error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

// Only web pages go to the browser; an option-like or local address never does.
std::optional<std::string> refused_url(const std::string& url) {
  const bool web = url.starts_with("http://") || url.starts_with("https://") || url.starts_with("HTTP://") ||
                   url.starts_with("HTTPS://");
  auto reason = permissions::check_url_scheme(url);
  if (!reason && !web) reason = "Blocked URL scheme";
  if (!reason) return std::nullopt;
  return "Blocked: " + *reason + " — " + url;
}

std::expected<void, std::string> capture_page(const std::string& browser, const std::string& url,
                                              const fs::path& file) {
  std::error_code error;
  const fs::path profile = fs::temp_directory_path(error) / ("kestrune-shot-" + std::to_string(::getpid()) + "-" +
                                                             std::to_string(std::hash<std::string>{}(file.string())));
  std::vector<std::string> args = {"--headless", "--screenshot=" + file.string(), "--window-size=1280,800",
                                   "--disable-gpu"};
  // The browser's own sandbox refuses to start as root; elsewhere it stays on.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  args.insert(args.end(), {"--hide-scrollbars", "--user-data-dir=" + profile.string(), "--", url});
  process::RunOptions options;
  options.timeout = capture_tools().browser_timeout;
  options.output_cap = 64 * 1024;
  process::without_secrets(options);
  auto run = process::run(browser, args, options);
  fs::remove_all(profile, error);
  if (!run) return std::unexpected("Failed to run Chrome: " + run.error());
  if (run->ending == process::Ending::TimedOut || run->ending == process::Ending::Cancelled)
    return std::unexpected("Failed to run Chrome: " + run->describe());
  if (!run->succeeded()) return std::unexpected("Chrome exited with status: " + run->describe());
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

std::optional<std::string> find_screenshot_browser() {
  std::error_code error;
  for (const auto& path : capture_tools().browser_paths)
    if (fs::exists(path, error)) return path;
  process::RunOptions options;
  options.timeout = std::chrono::seconds(10);
  auto lookup = run_shell("command -v google-chrome 2>/dev/null", options);
  if (lookup && lookup->succeeded()) return std::string("google-chrome");
  return std::nullopt;
}

std::expected<Screenshot, std::string> take_web_screenshot(const std::string& project_folder,
                                                           const std::optional<std::string>& url,
                                                           std::optional<std::uint64_t> delay_ms) {
  if (delay_ms && *delay_ms >= 1 && *delay_ms <= 30000)
    std::this_thread::sleep_for(std::chrono::milliseconds(*delay_ms));
  const fs::path folder = fs::path(project_folder) / ".kestrune" / "screenshots";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected("Failed to create screenshots dir: " + error_text(error));
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  const fs::path file = folder / (std::to_string(millis) + ".png");
  if (url) {
    if (auto refused = refused_url(*url)) return std::unexpected(*refused);
    auto browser = find_screenshot_browser();
    if (!browser)
      return std::unexpected(std::string("Chrome/Chromium not found. Install Google Chrome for web screenshots."));
    if (auto captured = capture_page(*browser, *url, file); !captured) return std::unexpected(captured.error());
  } else if (auto captured = capture_screen(file); !captured) {
    return std::unexpected(captured.error());
  }
  if (!fs::exists(file, error)) return std::unexpected(std::string("Screenshot file was not created"));
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in)
    return std::unexpected("Failed to read screenshot: " + error_text(std::make_error_code(std::errc::io_error)));
  return Screenshot{base64_encode(bytes.str()), file.string()};
}

HookOutcome run_screenshot_action(const AgentHook& hook, const ScreenshotAction& action, std::string_view trigger,
                                  const std::string& project_folder, const EventSink& emit) {
  HookOutcome outcome;
  outcome.result = {hook.name, std::string(trigger), "screenshot", false, std::nullopt, std::nullopt, std::nullopt};
  auto shot = take_web_screenshot(project_folder, action.url, action.delay_ms);
  if (!shot) {
    outcome.result.output = shot.error();
    return outcome;
  }
  if (emit) {
    agent::support::MediaGenerated media{"hook-" + hook.name, "image", std::move(shot->base64), "png",
                                         "Hook: " + hook.name, std::nullopt};
    emit(agent::support::kMediaGeneratedEvent, records::to_text(media));
  }
  outcome.result.output = "Screenshot captured";
  outcome.result.format = "png";
  outcome.result.success = true;
  return outcome;
}

}  // namespace kestrune::commands::hooks
