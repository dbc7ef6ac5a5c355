// One web search command as a whole process, for timing beside a reference program:
// "brave BASE" runs brave_search against a Brave stand-in at BASE with the key in
// BRAVE_SEARCH_API_KEY; "history" lists the search history of XDG_DATA_HOME. The reply goes to
// standard output.
//
//   web_search_bench brave http://127.0.0.1:PORT  vs  curl making the same two requests in parallel
//   XDG_DATA_HOME=$data web_search_bench history  vs  jq sorting the same index.jsonl by timestamp

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "commands/web_search/web_search_command_table.h"
#include "commands/web_search/web_search_endpoints.h"
#include "runtime/task_pool.h"
#include "shell/headless_shell.h"
#include "state/app_state.h"

namespace {

using namespace kestrune;

bool web_search_only(shell::Call& call) {
  const auto& table = commands::web_search::kCommands;
  auto found = std::ranges::find(table, call.command, &shell::CommandEntry::name);
  if (found == std::end(table)) return false;
  found->command->run(std::move(call));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  shell::AppBuilder builder;
  builder.handler(web_search_only);
  builder.on_setup([](shell::AppHandle& app) -> std::expected<void, std::string> {
    app.manage(state::AppState::create());
    return {};
  });
  auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!built) return std::fprintf(stderr, "%s\n", built.error().c_str()), 1;
  auto& app = **built;
  shell::Reply reply;
  if (mode == "brave" && argc > 2) {
    auto endpoints = commands::web_search::endpoints();
    endpoints.brave = argv[2];
    commands::web_search::set_endpoints(endpoints);
    reply = app.invoke("brave_search", {{"query", "lighthouses still standing"}}, std::chrono::minutes(1));
  } else if (mode == "history") {
    reply = app.invoke("list_search_history", nlohmann::json::object(), std::chrono::minutes(1));
  } else {
    std::fprintf(stderr, "usage: web_search_bench brave BASE | history\n");
    return 2;
  }
  runtime::wait_idle();
  if (!reply.ok) return std::fprintf(stderr, "%s\n", reply.json.c_str()), 1;
  std::fwrite(reply.json.data(), 1, reply.json.size(), stdout);
  return 0;
}
