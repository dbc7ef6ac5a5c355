// A 20 MB OpenAI images reply (one picture of 15 MiB as base64, with the reply's other members)
// decoded through `OpenAIResponse`, beside the nlohmann-json reader it replaced: parse the whole
// reply into a tree, then copy each element's texts out of it. The two alternate at random over
// the repetitions; read the median and the standard deviation of each.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "tool_image_gen/replies.h"

namespace {

const std::string& reply() {
  static const std::string text = [] {
    std::mt19937_64 random(7);
    std::string picture(15u << 20, '\0');
    for (auto& byte : picture) byte = static_cast<char>(random());
    return R"({"created":1713833628,"data":[{"b64_json":")" + kestrune::base::base64_encode(picture) +
           R"(","revised_prompt":"A watercolour fox in a snowy birch forest at dusk"}],"background":"opaque",)"
           R"("output_format":"png","quality":"high","size":"1536x1024","usage":{"input_tokens":50,)"
           R"("input_tokens_details":{"image_tokens":40,"text_tokens":10},"output_tokens":6240,"total_tokens":6290}})";
  }();
  return text;
}

// The reference, as the toolkit read "data" answers before: the tree, then a copy of each text.
struct Item {
  std::optional<std::string> url, b64, revised;
};

bool optional_text(const nlohmann::json& object, const char* key, std::optional<std::string>& out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

std::optional<std::vector<Item>> nlohmann_reader(const std::string& body) {
  const auto answer = nlohmann::json::parse(body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object() || !answer.contains("data") || !answer["data"].is_array())
    return std::nullopt;
  std::vector<Item> items;
  for (const auto& element : answer["data"]) {
    Item item;
    if (!element.is_object() || !optional_text(element, "url", item.url) ||
        !optional_text(element, "b64_json", item.b64) || !optional_text(element, "revised_prompt", item.revised))
      return std::nullopt;
    items.push_back(std::move(item));
  }
  return items;
}

void OursOpenAIResponse(benchmark::State& state) {
  const std::string& body = reply();
  for (auto _ : state) {
    auto decoded = kestrune::records::from_text<image_gen::OpenAIResponse>(body);
    if (!decoded || decoded->data.size() != 1 || !decoded->data[0].b64_json) state.SkipWithError("did not decode");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void NlohmannReader(benchmark::State& state) {
  const std::string& body = reply();
  for (auto _ : state) {
    auto decoded = nlohmann_reader(body);
    if (!decoded || decoded->size() != 1 || !(*decoded)[0].b64) state.SkipWithError("did not decode");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

BENCHMARK(OursOpenAIResponse)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannReader)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Both readers must hand over the same picture text before either is timed.
  auto ours = kestrune::records::from_text<image_gen::OpenAIResponse>(reply());
  auto reference = nlohmann_reader(reply());
  if (!ours || !reference || ours->data.at(0).b64_json != reference->at(0).b64 ||
      ours->data.at(0).revised_prompt != reference->at(0).revised) {
    std::fprintf(stderr, "the two readers disagree\n");
    return 1;
  }
  // Defaults: repetitions interleaved at random, only the aggregates reported.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=15", interleave = "--benchmark_enable_random_interleaving=true",
              aggregates = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
