// The window's page script for one event, as a streamed research report sends it: a chunk of
// 256 KiB of text (plain words, and the same with quotes, line breaks and non-ASCII characters),
// beside the JSON library writing the same two literals into the same script.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "shell/gtk/bridge_script.h"

namespace {

std::string chunk_payload(bool mixed) {
  std::string text;
  for (int i = 0; text.size() < (std::size_t{256} << 10); ++i)
    text += (mixed && i % 8 == 0) ? "\"quoted\"\n caf\xC3\xA9 \xF0\x9F\x98\x80 " : "streamed report words ";
  return nlohmann::json{{"reportId", "9b2f3c1e-0d5a-4e7b-8c6f-2a1d4e5f6a7b"}, {"delta", text}}.dump();
}

std::string library_literal(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

void BM_EventScript(benchmark::State& state) {
  const std::string payload = chunk_payload(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(kestrune::shell::gtk::event_script("research:report_chunk", payload));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_EventScript)->Arg(0)->Arg(1);

void BM_LibraryLiterals(benchmark::State& state) {
  const std::string payload = chunk_payload(state.range(0) != 0);
  for (auto _ : state) {
    std::string script = "(() => { if (window.location.protocol !== \"kestrune:\" || "
                         "window.location.host !== \"localhost\") return; "
                         "const bridge = window.__KESTRUNE__; if (bridge) bridge.";
    script += "__emit(";
    script += library_literal("research:report_chunk") + ", " + library_literal(payload);
    script += "); })();";
    benchmark::DoNotOptimize(script);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_LibraryLiterals)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
