// Decode and encode throughput of the records layer on a large chat request and a large list
// answer, beside nlohmann-json's own parse and dump of the same text and simdjson's on-demand
// parser filling the same structs.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "bench_records.h"
#include "simdjson_reference.h"

namespace kestrune::records::bench {
namespace {

// Each round ends by writing the last decoded value back: it must give the same text.
template <class T>
void check_same(benchmark::State& state, const std::optional<T>& last, const std::string& text) {
  if (last && to_text(*last) != text) state.SkipWithError("decoded value differs from the input");
}

template <class T>
void decode(benchmark::State& state, const T& value) {
  const std::string text = to_text(value);
  std::optional<T> last;
  for (auto _ : state) {
    auto decoded = from_text<T>(text);
    if (!decoded) {
      state.SkipWithError(decoded.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(decoded);
    last = std::move(*decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  check_same(state, last, text);
}

// The reference: simdjson's on-demand parser filling the same structs.
template <class T>
void simdjson_decode(benchmark::State& state, const T& value) {
  const std::string text = to_text(value);
  SimdjsonReference reference(text);
  std::optional<T> last;
  for (auto _ : state) {
    T decoded{};
    if (auto error = reference.decode(decoded); !error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(decoded);
    last = std::move(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  check_same(state, last, text);
}

template <class T>
void encode(benchmark::State& state, const T& value) {
  std::size_t size = 0;
  for (auto _ : state) {
    std::string text = to_text(value);
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The parsed-value path alone, as command arguments arrive (already parsed); bytes are those of
// the same value as text.
template <class T>
void decode_parsed(benchmark::State& state, const T& value) {
  const std::string text = to_text(value);
  const nlohmann::json parsed = nlohmann::json::parse(text);
  for (auto _ : state) {
    auto decoded = from_json<T>(parsed);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class T>
void nlohmann_parse(benchmark::State& state, const T& value) {
  const std::string text = to_text(value);
  for (auto _ : state) {
    auto parsed = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class T>
void nlohmann_dump(benchmark::State& state, const T& value) {
  const nlohmann::json parsed = nlohmann::json::parse(to_text(value));
  std::size_t size = 0;
  for (auto _ : state) {
    std::string text = parsed.dump();
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Our decode + encode against nlohmann's parse + dump of the same text.
template <class T>
void records_round(benchmark::State& state, const T& value) {
  const std::string text = to_text(value);
  for (auto _ : state) {
    auto decoded = from_text<T>(text);
    std::string again = to_text(*decoded);
    benchmark::DoNotOptimize(again);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class T>
void nlohmann_round(benchmark::State& state, const T& value) {
  const std::string text = to_text(value);
  for (auto _ : state) {
    std::string again = nlohmann::json::parse(text).dump();
    benchmark::DoNotOptimize(again);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void chat_decode(benchmark::State& s) { decode(s, chat_request()); }
void chat_simdjson_decode(benchmark::State& s) { simdjson_decode(s, chat_request()); }
void chat_encode(benchmark::State& s) { encode(s, chat_request()); }
void chat_decode_parsed(benchmark::State& s) { decode_parsed(s, chat_request()); }
void chat_nlohmann_parse(benchmark::State& s) { nlohmann_parse(s, chat_request()); }
void chat_nlohmann_dump(benchmark::State& s) { nlohmann_dump(s, chat_request()); }
void chat_records_decode_encode(benchmark::State& s) { records_round(s, chat_request()); }
void chat_nlohmann_parse_dump(benchmark::State& s) { nlohmann_round(s, chat_request()); }
void list_decode(benchmark::State& s) { decode(s, list_answer()); }
void list_simdjson_decode(benchmark::State& s) { simdjson_decode(s, list_answer()); }
void list_encode(benchmark::State& s) { encode(s, list_answer()); }
void list_decode_parsed(benchmark::State& s) { decode_parsed(s, list_answer()); }
void list_nlohmann_parse(benchmark::State& s) { nlohmann_parse(s, list_answer()); }
void list_nlohmann_dump(benchmark::State& s) { nlohmann_dump(s, list_answer()); }
void list_records_decode_encode(benchmark::State& s) { records_round(s, list_answer()); }
void list_nlohmann_parse_dump(benchmark::State& s) { nlohmann_round(s, list_answer()); }

BENCHMARK(chat_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(chat_simdjson_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(chat_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(chat_decode_parsed)->Unit(benchmark::kMillisecond);
BENCHMARK(chat_nlohmann_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(chat_nlohmann_dump)->Unit(benchmark::kMillisecond);
BENCHMARK(chat_records_decode_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(chat_nlohmann_parse_dump)->Unit(benchmark::kMillisecond);
BENCHMARK(list_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(list_simdjson_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(list_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(list_decode_parsed)->Unit(benchmark::kMillisecond);
BENCHMARK(list_nlohmann_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(list_nlohmann_dump)->Unit(benchmark::kMillisecond);
BENCHMARK(list_records_decode_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(list_nlohmann_parse_dump)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrune::records::bench

BENCHMARK_MAIN();
