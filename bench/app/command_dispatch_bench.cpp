// Cost of one real command through the application's command handler, without a window: the
// table lookup, taking the declared arguments out of the payload, running the body and encoding
// its answer. The command is a synchronous catalogue lookup, so no task or thread is involved.

#include <benchmark/benchmark.h>

#include "app/command_table.h"
#include "app/dispatch.h"
#include "shell/headless_shell.h"

namespace {

using namespace kestrune;

std::unique_ptr<shell::HeadlessShell> make_shell() {
  shell::AppBuilder builder;
  builder.handler(app::invoke_handler);
  auto shell = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!shell) throw std::runtime_error(shell.error());
  return std::move(*shell);
}

// Two required text arguments, an optional text answer.
void BM_CommandWithArguments(benchmark::State& state) {
  auto shell = make_shell();
  const nlohmann::json payload{{"provider", "openai"}, {"category", "chat"}};
  for (auto _ : state) {
    shell::Reply reply = shell->invoke("get_default_model", payload);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_CommandWithArguments);

// The second argument missing: the fault text is built and answered.
void BM_CommandArgumentFault(benchmark::State& state) {
  auto shell = make_shell();
  const nlohmann::json payload{{"provider", "openai"}};
  for (auto _ : state) {
    shell::Reply reply = shell->invoke("get_default_model", payload);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_CommandArgumentFault);

// The table lookup alone, over every name of the table.
void BM_FindCommand(benchmark::State& state) {
  std::vector<std::string> names;
  for (const auto& entry : app::command_table()) names.emplace_back(entry.name);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(app::find_command(names[i++ % names.size()]));
  }
}
BENCHMARK(BM_FindCommand);

}  // namespace

BENCHMARK_MAIN();
