// One search of the skill library as a whole process, for timing beside a reference program on
// the same files (see prepare_skills.py):
//
//   XDG_DATA_HOME=$data skills_bench "QUERY"   vs  rg -l -i "QUERY" $data/com.trellion.kestrune/skills

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "commands/skills/skills_command_table.h"
#include "shell/headless_shell.h"

namespace {

using namespace kestrune;

bool skills_only(shell::Call& call) {
  const auto& table = commands::skills::kCommands;
  auto found = std::ranges::find(table, call.command, &shell::CommandEntry::name);
  if (found == std::end(table)) return false;
  found->command->run(std::move(call));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return std::fprintf(stderr, "usage: skills_bench QUERY\n"), 2;
  shell::AppBuilder builder;
  builder.handler(skills_only);
  auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!built) return std::fprintf(stderr, "%s\n", built.error().c_str()), 1;
  auto reply = (**built).invoke("search_skills", {{"query", argv[1]}}, std::chrono::minutes(5));
  if (!reply.ok) return std::fprintf(stderr, "%s\n", reply.json.c_str()), 1;
  std::printf("%zu\n", nlohmann::json::parse(reply.json).size());
  return 0;
}
