// One collections command as a whole process, for timing beside curl:
// "upload BASE FILE" runs collections_upload of FILE's text on xAI's direct road at BASE;
// "bulk BASE LIST BASEDIR" runs rag_bulk_upload of the paths listed in LIST (one a line) against
// the ingestion service at BASE, with gcloud found on PATH. The answer goes to standard output.
//
//   collections_bench upload http://127.0.0.1:PORT doc.md        vs  curl -F posting the same form
//   collections_bench bulk http://127.0.0.1:PORT files.txt DIR   vs  curl posting the same JSON

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "commands/collections/collections.h"
#include "commands/collections/collections_command_table.h"
#include "commands/vertex_rag/bulk_upload.h"
#include "commands/vertex_rag/vertex_rag_command_table.h"
#include "runtime/task_pool.h"
#include "shell/headless_shell.h"
#include "state/app_state.h"

namespace {

using namespace kestrune;

bool run_in(std::span<const shell::CommandEntry> table, shell::Call& call) {
  auto found = std::ranges::find(table, call.command, &shell::CommandEntry::name);
  if (found == table.end()) return false;
  runtime::spawn([run = found->command->run, call = std::move(call)]() mutable { run(std::move(call)); },
                 std::string(found->name));
  return true;
}

std::string read_all(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string text(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  shell::AppBuilder builder;
  builder.handler([](shell::Call& call) {
    return run_in(commands::collections::kCommands, call) || run_in(commands::vertex_rag::kCommands, call);
  });
  builder.on_setup([](shell::AppHandle& app) -> std::expected<void, std::string> {
    auto state = state::AppState::create();
    state->xai_api_key->set("bench-key");
    state->use_trellion->set(false);
    app.manage(state);
    return {};
  });
  auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!built) return std::fprintf(stderr, "%s\n", built.error().c_str()), 1;
  auto& app = **built;
  shell::Reply reply;
  if (mode == "upload" && argc > 3) {
    commands::collections::set_endpoints({argv[2], std::string(argv[2]) + "/v1"});
    reply = app.invoke("collections_upload", {{"collectionId", "bench"}, {"filename", "doc.md"}, {"content", read_all(argv[3])}},
                       std::chrono::minutes(5));
  } else if (mode == "bulk" && argc > 4) {
    auto settings = commands::vertex_rag::bulk_upload_settings();
    settings.ingest_address = argv[2];
    commands::vertex_rag::set_bulk_upload_settings(settings);
    nlohmann::json paths = nlohmann::json::array();
    std::ifstream list(argv[3]);
    for (std::string line; std::getline(list, line);)
      if (!line.empty()) paths.push_back(line);
    reply = app.invoke("rag_bulk_upload", {{"corpusId", "bench"}, {"filePaths", paths}, {"baseDir", argv[4]}},
                       std::chrono::minutes(5));
  } else {
    std::fprintf(stderr, "usage: collections_bench upload BASE FILE | bulk BASE LIST BASEDIR\n");
    return 2;
  }
  runtime::wait_idle();
  if (!reply.ok) return std::fprintf(stderr, "%s\n", reply.json.c_str()), 1;
  std::fwrite(reply.json.data(), 1, reply.json.size(), stdout);
  return 0;
}
