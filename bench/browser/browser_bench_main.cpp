// The browser page commands in one running application, timed call by call: each line of
// standard input, "fetch URL" or "shot URL", runs browser_fetch_page or browser_screenshot_url
// through the headless shell and answers one line, the call's milliseconds, or "error: ...".
// The shared browser starts with the first call and stays up, as it does in the application.
//
//   XDG_DATA_HOME=$data browser_bench   (driven by run_benchmarks.py)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "commands/browser/browser_command_table.h"
#include "commands/gallery/gallery_command_table.h"
#include "runtime/task_pool.h"
#include "shell/headless_shell.h"
#include "state/app_state.h"

namespace {

using namespace kestrune;

bool browser_only(shell::Call& call) {
  for (std::span<const shell::CommandEntry> table :
       {std::span<const shell::CommandEntry>(commands::browser::kCommands),
        std::span<const shell::CommandEntry>(commands::gallery::kCommands)}) {
    auto found = std::ranges::find(table, call.command, &shell::CommandEntry::name);
    if (found == table.end()) continue;
    found->command->run(std::move(call));
    return true;
  }
  return false;
}

}  // namespace

int main() {
  shell::AppBuilder builder;
  builder.handler(browser_only);
  builder.on_setup([](shell::AppHandle& app) -> std::expected<void, std::string> {
    app.manage(state::AppState::create());
    return {};
  });
  auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!built) return std::fprintf(stderr, "%s\n", built.error().c_str()), 1;
  auto& app = **built;
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string verb = line.substr(0, space), url = line.substr(space + 1);
    const char* command = verb == "fetch" ? "browser_fetch_page" : verb == "shot" ? "browser_screenshot_url" : nullptr;
    if (!command) {
      std::printf("error: unknown verb %s\n", verb.c_str());
      std::fflush(stdout);
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    auto reply = app.invoke(command, {{"url", url}}, std::chrono::minutes(1));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (reply.ok) {
      std::printf("%.3f\n", ms);
    } else {
      std::printf("error: %s\n", reply.json.c_str());
    }
    std::fflush(stdout);
  }
  runtime::wait_idle();
  return 0;
}
