// One gallery command as a whole process, for timing beside a reference program on the same
// files (see prepare_gallery.py): "zip" packs every item with zip_gallery_export; "load ID" reads
// one item with load_gallery_media through the headless shell's routing.
//
//   XDG_DATA_HOME=$zip_data gallery_bench zip       vs  zip -6 -q -j out.zip $zip_data/.../media/*.png
//   XDG_DATA_HOME=$load_data gallery_bench load big vs  base64 $load_data/.../media/big.mp4

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "commands/gallery/gallery_command_table.h"
#include "shell/headless_shell.h"

namespace {

using namespace kestrune;

bool gallery_only(shell::Call& call) {
  const auto& table = commands::gallery::kCommands;
  auto found = std::ranges::find(table, call.command, &shell::CommandEntry::name);
  if (found == std::end(table)) return false;
  found->command->run(std::move(call));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  shell::AppBuilder builder;
  builder.handler(gallery_only);
  auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!built) return std::fprintf(stderr, "%s\n", built.error().c_str()), 1;
  auto& app = **built;
  if (mode == "zip") {
    auto reply = app.invoke("zip_gallery_export", {{"ids", nlohmann::json::array()}}, std::chrono::minutes(5));
    if (!reply.ok) return std::fprintf(stderr, "%s\n", reply.json.c_str()), 1;
    const auto path = nlohmann::json::parse(reply.json).get<std::string>();
    std::filesystem::remove(path);
    return 0;
  }
  if (mode == "load" && argc > 2) {
    auto reply = app.invoke("load_gallery_media", {{"id", argv[2]}}, std::chrono::minutes(5));
    if (!reply.ok) return std::fprintf(stderr, "%s\n", reply.json.c_str()), 1;
    std::fwrite(reply.json.data(), 1, reply.json.size(), stdout);
    return 0;
  }
  std::fprintf(stderr, "usage: gallery_bench zip | load ID\n");
  return 2;
}
