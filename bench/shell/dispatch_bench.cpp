// Cost of one command call through the shell's routing, without a window: the origin and
// authority checks, the one-shot resolver and the handler lookup around a command that answers
// at once.

#include <benchmark/benchmark.h>

#include "shell/headless_shell.h"

namespace {

using namespace kestrune::shell;

bool answer_at_once(Call& call) {
  if (call.command != "ping") return false;
  call.answer(Reply::success("true"));
  return true;
}

std::unique_ptr<HeadlessShell> make_shell() {
  AppBuilder builder;
  builder.handler(answer_at_once);
  auto shell = HeadlessShell::build(std::move(builder), ShellContext{});
  if (!shell) throw std::runtime_error(shell.error());
  return std::move(*shell);
}

// What a test sees: HeadlessShell::invoke, waiting on the answer.
void BM_HeadlessInvoke(benchmark::State& state) {
  auto shell = make_shell();
  const nlohmann::json payload = nlohmann::json::object();
  for (auto _ : state) {
    Reply reply = shell->invoke("ping", payload);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_HeadlessInvoke);

// The router alone, as the window shell drives it for each message.
void BM_RouterDispatch(benchmark::State& state) {
  auto shell = make_shell();
  const CallOrigin origin{"main", "kestrune://localhost/index.html"};
  for (auto _ : state) {
    bool answered = false;
    shell->router().invoke("ping", nlohmann::json::object(), origin,
                           [&answered](Reply) { answered = true; });
    benchmark::DoNotOptimize(answered);
  }
}
BENCHMARK(BM_RouterDispatch);

// A whole page message: parsing {"id","cmd","payload"} and routing it.
void BM_RouterMessage(benchmark::State& state) {
  auto shell = make_shell();
  const CallOrigin origin{"main", "kestrune://localhost/index.html"};
  const std::string message = R"({"id":17,"cmd":"ping","payload":{"text":"hello"}})";
  for (auto _ : state) {
    std::uint64_t answered = 0;
    shell->router().handle_message(message, origin,
                                   [&answered](std::uint64_t id, const Reply&) { answered = id; });
    benchmark::DoNotOptimize(answered);
  }
}
BENCHMARK(BM_RouterMessage);

}  // namespace

BENCHMARK_MAIN();
