#pragma once
// The browser page commands. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::browser {

extern const shell::Command browser_fetch_page_command, browser_screenshot_url_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"browser_fetch_page", shell::Kind::Async, &browser_fetch_page_command},
    {"browser_screenshot_url", shell::Kind::Async, &browser_screenshot_url_command},
};

}  // namespace kestrune::commands::browser
