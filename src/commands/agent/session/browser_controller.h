#pragma once
// The browser tools inside a sandbox: a small Node program (stored in this binary, written into
// the sandbox on first use) drives one headless Chromium page and answers HTTP on the sandbox's
// loopback interface; each tool call is one curl command run in the sandbox.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/agent/session/sandbox_backend.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::agent::session {

inline constexpr int kControllerPort = 9876;
inline constexpr std::string_view kControllerDir = "/workspace/.kestrune/browser";

// The program's text.
std::string_view controller_program();

// The tool's route and request body; nothing for a tool that is not a browser tool.
std::optional<std::pair<std::string, nlohmann::json>> browser_request(std::string_view tool_name,
                                                                      const nlohmann::json& arguments);

// One browser tool call; every failure is the result text.
std::string call_browser_controller(std::string_view tool_name, std::string_view arguments, SandboxBackend& sandbox,
                                    std::string_view call_id, const std::shared_ptr<shell::AppHandle>& app);

// Ends the controller by the pid written when it was started.
void stop_browser_controller(SandboxBackend& sandbox);

}  // namespace kestrune::commands::agent::session
