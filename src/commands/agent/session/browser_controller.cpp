#include "commands/agent/session/browser_controller.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/base64.h"
#include "base/http_reason.h"
#include "commands/agent/session/agent_events.h"
#include "commands/agent/session/run_settings.h"
#include "commands/agent/session/text_cuts.h"
#include "tools/tool_records.h"
#include "commands/permissions/url_guard.h"
#include "records/records.h"
#include "shell/app_handle.h"

namespace kestrune::commands::agent::session {

std::string_view browser_controller_text();  // generated from browser/controller.js

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

const std::string kFolder(kControllerDir);
const std::string kProgram = kFolder + "/controller.js";
const std::string kLog = kFolder + "/controller.log";
const std::string kPidFile = kFolder + "/controller.pid";

std::string health_command() { return "curl -sf http://localhost:" + std::to_string(kControllerPort) + "/health"; }

bool healthy(SandboxBackend& sandbox) {
  auto ran = sandbox.exec(health_command(), std::nullopt, 5s, {});
  return ran && ran->exit_code == 0 && ran->stdout_text.find("ok") != std::string::npos;
}

std::string quoted_body(std::string_view body) {
  std::string out;
  for (char c : body) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out;
}

std::expected<void, std::string> ensure_running(SandboxBackend& sandbox) {
  if (healthy(sandbox)) return {};
  const std::string write = "mkdir -p " + kFolder + " && echo '" + base::base64_encode(controller_program()) +
                            "' | base64 -d > " + kProgram;
  if (auto written = sandbox.exec(write, std::nullopt, 15s, {}); !written) {
    return std::unexpected("Failed to write controller.js: " + written.error());
  }
  // The pid is kept so that the end of a session stops this process and no other.
  const std::string start =
      "nohup node " + kProgram + " > " + kLog + " 2>&1 & echo $! > " + kPidFile;
  if (auto started = sandbox.exec(start, std::nullopt, 5s, {}); !started) {
    return std::unexpected("Failed to start controller: " + started.error());
  }
  for (int attempt = 0; attempt < 6; ++attempt) {
    pause_run(500ms, {});
    if (healthy(sandbox)) return {};
  }
  auto log = sandbox.exec("tail -20 " + kLog + " 2>/dev/null || echo 'no log'", std::nullopt, 5s, {});
  return std::unexpected("Controller failed to start. Log:\n" + (log ? log->stdout_text : std::string()));
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0, seen = 0;
  while (at < text.size() && seen < count) {
    const auto lead = static_cast<unsigned char>(text[at]);
    at += lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    ++seen;
  }
  return std::string(text.substr(0, std::min(at, text.size())));
}

template <class Payload>
void emit(const std::shared_ptr<shell::AppHandle>& app, const shell::PageEvent<Payload>& event,
          const Payload& payload) {
  if (!app) return;
  try {
    shell::emit(*app, event, payload);
  } catch (...) {
    // The page not seeing the browser changes nothing for the tool.
  }
}

// The screenshot file on the host, when the sandbox path lies in its workspace.
std::optional<std::string> read_screenshot(SandboxBackend& sandbox, const std::string& sandbox_path) {
  namespace fs = std::filesystem;
  constexpr std::string_view prefix = "/workspace/";
  if (!sandbox_path.starts_with(prefix)) return std::nullopt;
  const fs::path root = fs::weakly_canonical(fs::path(sandbox.workspace_dir()));
  const fs::path file = fs::weakly_canonical(root / sandbox_path.substr(prefix.size()));
  auto [end, _] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (end != root.end()) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::string_view controller_program() { return browser_controller_text(); }

std::optional<std::pair<std::string, json>> browser_request(std::string_view tool_name, const json& args) {
  auto value = [&](const char* key) { return args.contains(key) ? args[key] : json(nullptr); };
  if (tool_name == "browser_navigate") return std::pair{std::string("navigate"), json{{"url", value("url")}}};
  if (tool_name == "browser_screenshot") {
    const bool full = args.contains("full_page") && args["full_page"].is_boolean() && args["full_page"].get<bool>();
    return std::pair{std::string("screenshot"), json{{"fullPage", full}}};
  }
  if (tool_name == "browser_click") return std::pair{std::string("click"), json{{"selector", value("selector")}}};
  if (tool_name == "browser_type") {
    return std::pair{std::string("type"), json{{"selector", value("selector")}, {"text", value("text")}}};
  }
  if (tool_name == "browser_get_text" || tool_name == "browser_get_html") {
    json body = json::object();
    if (args.contains("selector")) body["selector"] = args["selector"];
    return std::pair{std::string(tool_name == "browser_get_text" ? "getText" : "getHtml"), body};
  }
  if (tool_name == "browser_eval_js") return std::pair{std::string("evalJs"), json{{"script", value("script")}}};
  if (tool_name == "browser_close") return std::pair{std::string("close"), json::object()};
  return std::nullopt;
}

std::string call_browser_controller(std::string_view tool_name, std::string_view arguments, SandboxBackend& sandbox,
                                    std::string_view call_id, const std::shared_ptr<shell::AppHandle>& app) {
  json args = json::parse(arguments, nullptr, false);
  if (!args.is_object()) args = json::object();
  if (tool_name == "browser_navigate") {
    const std::string url = args.contains("url") && args["url"].is_string() ? args["url"].get<std::string>() : "";
    if (auto reason = permissions::check_url_scheme(url)) return "Blocked: " + *reason + " \u2014 " + url;
  }
  if (auto running = ensure_running(sandbox); !running) return "Browser controller error: " + running.error();
  auto request = browser_request(tool_name, args);
  if (!request) return "Unknown browser tool: " + std::string(tool_name);
  const std::string body = request->second.dump(-1, ' ', false, json::error_handler_t::replace);
  const std::string command = "curl -sf -X POST http://localhost:" + std::to_string(kControllerPort) + "/" +
                              request->first + " -H 'Content-Type: application/json' -d '" + quoted_body(body) + "'";
  auto ran = sandbox.exec(command, std::nullopt, 60s, {});
  if (!ran) return "Browser request failed: " + ran.error();
  if (ran->exit_code != 0) {
    return "Browser error (exit " + std::to_string(ran->exit_code) +
           "): " + first_chars(ran->stderr_text.empty() ? ran->stdout_text : ran->stderr_text, 500);
  }
  auto output = records::from_text<support::BrowserOutput>(ran->stdout_text);
  if (!output) {
    return "Failed to parse browser response: " + base::answer_not_understood(ran->stdout_text) + "\nRaw: " +
           std::string(byte_prefix(ran->stdout_text, 500));
  }
  if (!output->success) return "Browser error: " + output->error.value_or("unknown error");
  const std::string url = output->url.value_or(""), title = output->title.value_or("");
  if (tool_name == "browser_screenshot" && output->screenshot_path) {
    if (auto png = read_screenshot(sandbox, *output->screenshot_path)) {
      emit(app, kBrowserScreenshot, BrowserScreenshot{std::string(call_id), base::base64_encode(*png), url, title});
    }
  }
  if (tool_name == "browser_navigate" || tool_name == "browser_screenshot") {
    emit(app, kBrowserState, BrowserState{url, title, true});
  }
  if (tool_name == "browser_close") emit(app, kBrowserState, BrowserState{"", "", false});
  if (tool_name == "browser_navigate") {
    return "Navigated to " + output->url.value_or("?") + " \u2014 " + output->title.value_or("(no title)");
  }
  if (tool_name == "browser_screenshot") return "Screenshot saved: " + output->screenshot_path.value_or("unknown");
  if (tool_name == "browser_click" || tool_name == "browser_type") return "Done";
  if (tool_name == "browser_close") return "Browser closed";
  if (tool_name == "browser_get_text" || tool_name == "browser_get_html") return output->content.value_or("(empty)");
  return output->result.value_or("undefined");
}

void stop_browser_controller(SandboxBackend& sandbox) {
  (void)sandbox.exec("if [ -f " + kPidFile + " ]; then kill \"$(cat " + kPidFile + ")\" 2>/dev/null; rm -f " +
                         kPidFile + "; fi; true",
                     std::nullopt, 5s, {});
}

}  // namespace kestrune::commands::agent::session
