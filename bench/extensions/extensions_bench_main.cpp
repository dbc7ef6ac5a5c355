// Two extension operations as whole processes, for timing beside a reference program on the same
// input (see run_benchmarks.py):
//
//   HOME=$home extensions_bench list                 vs  jq -c . $home/.kestrune/extensions/*/manifest.json
//   HOME=$home extensions_bench tool CA_FILE NAME    vs  curl -s --cacert CA_FILE URL

#include <cstdio>
#include <string>
#include <string_view>

#include "commands/extensions/extension_runner.h"
#include "commands/extensions/extensions_command_table.h"
#include "shell/headless_shell.h"

namespace {

using namespace kestrune;

bool extensions_only(shell::Call& call) {
  const auto& table = commands::extensions::kCommands;
  auto found = std::ranges::find(table, call.command, &shell::CommandEntry::name);
  if (found == std::end(table)) return false;
  found->command->run(std::move(call));
  return true;
}

int list() {
  shell::AppBuilder builder;
  builder.handler(extensions_only);
  auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!built) return std::fprintf(stderr, "%s\n", built.error().c_str()), 1;
  auto reply = (**built).invoke("list_user_extensions", nlohmann::json::object(), std::chrono::minutes(5));
  if (!reply.ok) return std::fprintf(stderr, "%s\n", reply.json.c_str()), 1;
  std::fwrite(reply.json.data(), 1, reply.json.size(), stdout);
  return 0;
}

int tool(const char* ca_file, const char* name) {
  commands::extensions::set_extension_ca_file(std::string(ca_file));
  auto answer = commands::extensions::execute_extension_tool(name, nlohmann::json::object());
  if (!answer) return std::fprintf(stderr, "%s\n", answer.error().c_str()), 1;
  std::fwrite(answer->data(), 1, answer->size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "list") return list();
  if (mode == "tool" && argc == 4) return tool(argv[2], argv[3]);
  return std::fprintf(stderr, "usage: extensions_bench list | tool CA_FILE NAME\n"), 2;
}
