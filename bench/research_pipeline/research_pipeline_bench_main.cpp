// The research pipeline as a whole process, for timing beside a reference program:
// "run BASE PROJECT" creates a local xAI session (one worker, no stagger) against a stand-in at
// BASE for both xAI and Brave and waits for its run to end; "command PROJECT TEXT" runs one
// guarded execute_command of the research tools in PROJECT. The result goes to standard output.
//
//   research_pipeline_bench run http://127.0.0.1:PORT DIR  vs  curl sending the run's requests in sequence
//   research_pipeline_bench command DIR 'uname -a'         vs  bash -c 'uname -a'

#include <chrono>
#include <cstdio>
#include <string_view>

#include "commands/research_pipeline/pipeline_settings.h"
#include "commands/research_pipeline/pipeline_store.h"
#include "commands/research_pipeline/research_files.h"
#include "commands/research_pipeline/research_pipeline_command_table.h"
#include "commands/research_pipeline/research_tools.h"
#include "runtime/task_pool.h"
#include "shell/headless_shell.h"
#include "state/app_state.h"

namespace {

using namespace kestrune;
namespace pipeline = commands::research_pipeline;

bool pipeline_only(shell::Call& call) {
  const auto& table = pipeline::kCommands;
  auto found = std::ranges::find(table, call.command, &shell::CommandEntry::name);
  if (found == std::end(table)) return false;
  found->command->run(std::move(call));
  return true;
}

int run(std::string_view base, std::string_view project) {
  pipeline::set_pipeline_endpoints({std::string(base), std::string(base), std::string(base)});
  pipeline::PipelineSettings settings;
  settings.worker_stagger = std::chrono::milliseconds(0);
  pipeline::set_pipeline_settings(settings);
  shell::AppBuilder builder;
  builder.handler(pipeline_only);
  builder.on_setup([](shell::AppHandle& app) -> std::expected<void, std::string> {
    auto state = state::AppState::create();
    state->xai_api_key->set("bench-key");
    state->brave_search_api_key->set("bench-key");
    state->use_trellion->set(false);
    app.manage(state);
    app.manage(std::make_shared<pipeline::PipelineStore>());
    return {};
  });
  auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!built) return std::fprintf(stderr, "%s\n", built.error().c_str()), 1;
  auto& app = **built;
  const nlohmann::json request = {{"prompt", "Lighthouse lenses"}, {"sandboxPath", std::string(project)},
                                  {"provider", "xai"}, {"searchModel", "grok-4-1-fast-reasoning"},
                                  {"synthesisModel", "grok-4-1-fast-reasoning"}, {"numWorkers", 1}};
  auto created = app.invoke("research_pipeline_create", {{"request", request}}, std::chrono::minutes(1));
  if (!created.ok) return std::fprintf(stderr, "%s\n", created.json.c_str()), 1;
  runtime::wait_idle();
  const auto id = nlohmann::json::parse(created.json)["id"].get<std::string>();
  auto finished = app.invoke("research_pipeline_get", {{"id", id}}, std::chrono::minutes(1));
  if (!finished.ok || nlohmann::json::parse(finished.json)["status"] != "editing")
    return std::fprintf(stderr, "%s\n", finished.json.c_str()), 1;
  std::fwrite(finished.json.data(), 1, finished.json.size(), stdout);
  return 0;
}

int command(std::string_view project, std::string_view text) {
  const std::string folder = pipeline::research_session_path(project, "bench");
  pipeline::research_session_dir(folder);
  auto executor = pipeline::make_research_executor({std::string(project), folder, std::nullopt, {}});
  auto ran = executor("execute_command", {{"command", std::string(text)}});
  if (!ran) return std::fprintf(stderr, "%s\n", ran.error().c_str()), 1;
  std::fwrite(ran->data(), 1, ran->size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "run" && argc > 3) return run(argv[2], argv[3]);
  if (mode == "command" && argc > 3) return command(argv[2], argv[3]);
  std::fprintf(stderr, "usage: research_pipeline_bench run BASE PROJECT | command PROJECT TEXT\n");
  return 2;
}
