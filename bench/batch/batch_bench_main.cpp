// The batch commands as whole processes, for timing beside their references:
//   batch_bench results BASE EXPECTED_ROWS     vs  curl fetching the same 100 pages in sequence
//   batch_bench export PAGE_FILE DIR          vs  jq -c '.succeeded[], .failed[]' PAGE_FILE
// Each goes through the headless shell's routing: arguments decoded, the body run, the answer
// encoded.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "commands/batch/batch_command_table.h"
#include "commands/chat/chat_settings.h"
#include "shell/headless_shell.h"
#include "state/app_state.h"

namespace {

using namespace kestrune;

bool batch_only(shell::Call& call) {
  const auto& table = commands::batch::kCommands;
  auto found = std::ranges::find(table, call.command, &shell::CommandEntry::name);
  if (found == std::end(table)) return false;
  found->command->run(std::move(call));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return std::fprintf(stderr, "usage: batch_bench results BASE ROWS | export PAGE_FILE DIR\n"), 2;
  const std::string mode = argv[1];
  auto state = state::AppState::create();
  state->xai_api_key->set("bench-key");
  if (mode == "results") {
    commands::chat::ChatSettings settings;
    settings.xai_base_url = argv[2];
    commands::chat::set_chat_settings(settings);
  }
  shell::AppBuilder builder;
  builder.handler(batch_only);
  builder.on_setup([state](shell::AppHandle& app) -> std::expected<void, std::string> {
    app.manage(state);
    return {};
  });
  auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!built) return std::fprintf(stderr, "%s\n", built.error().c_str()), 1;

  if (mode == "results") {
    auto reply = (*built)->invoke("batch_get_results", {{"provider", "xai"}, {"batchId", "bench"}},
                                  std::chrono::minutes(1));
    if (!reply.ok) return std::fprintf(stderr, "%s\n", reply.json.substr(0, 300).c_str()), 1;
    // Counted, not parsed, so the check costs next to nothing.
    std::size_t rows = 0;
    for (auto at = reply.json.find("\"batchRequestId\":"); at != std::string::npos;
         at = reply.json.find("\"batchRequestId\":", at + 1))
      ++rows;
    if (rows != std::stoul(argv[3])) return std::fprintf(stderr, "got %zu rows\n", rows), 1;
    return 0;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  nlohmann::json args = {{"dir", argv[3]}, {"batchName", "bench"}, {"mode", "jsonl"}};
  args["results"] = nlohmann::json::parse(text.str());
  auto reply = (*built)->invoke("batch_export_results", std::move(args), std::chrono::minutes(1));
  if (!reply.ok) return std::fprintf(stderr, "%s\n", reply.json.c_str()), 1;
  return 0;
}
