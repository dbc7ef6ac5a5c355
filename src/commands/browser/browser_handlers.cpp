// The browser page commands' handlers: each binds its arguments and states to its body.
#include "commands/browser/browser_command_table.h"
#include "commands/browser/browser_commands.h"
#include "shell/bind.h"

namespace kestrune::commands::browser {

const shell::Command browser_fetch_page_command =
    shell::bind<[](const BrowserUrlArgs& args) { return browser_fetch_page(args.url); }>;
const shell::Command browser_screenshot_url_command = shell::bind<[](const BrowserUrlArgs& args, shell::AppHandle& app) {
  return browser_screenshot_url(args.url, app);
}>;

}  // namespace kestrune::commands::browser
