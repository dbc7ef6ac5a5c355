// extract_template_from_pdf on a 50 MB document whose token sits at its end, beside ripgrep
// (`rg -a`) finding the same marker; list_user_templates over 1,000 templates, beside jq reading
// the same store file and building the same summaries. The pairs alternate at random over the
// repetitions; read the median and the standard deviation of each.
//
//   template_bench                  the comparison (the reference side includes its process start)
//   template_bench --make FOLDER    writes FOLDER/card.pdf and FOLDER/templates/user_templates.json
//   template_bench --extract FILE   one extraction, printed (for timing whole processes beside rg)
//   template_bench --list FOLDER    one listing of FOLDER/templates, printed (beside jq)

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "commands/user_templates/template_commands.h"
#include "commands/user_templates/template_pdf.h"
#include "commands/user_templates/template_store.h"
#include "process/child_process.h"

namespace {

using namespace kestrune::commands::user_templates;

constexpr std::size_t kDocumentBytes = 50u << 20;
constexpr std::size_t kTemplates = 1000;
constexpr const char* kPayloadToken =  // base64 of a small exchange document
    "eyJmb3JtYXQiOiJUWC1UUEwtVjEiLCJ0ZW1wbGF0ZSI6eyJuYW1lIjoiTW9vZCIsImRlc2NyaXB0aW9uIjoiIiwicHJlZml4IjoiT2lsIiwi"
    "c3VmZml4IjoiIiwiYXV0aG9yIjoiIiwidGFncyI6W119fQ==";

// The summaries list_user_templates answers, built by jq from the store file.
constexpr const char* kJqProgram =
    "[.templates[] | {id, name, description, category, author, tags, hasExampleImage: (.exampleImagePath != null)}]";

void make_inputs(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "templates");
  {
    // Compressed-looking binary streams between short text lines, as a PDF holds; the token in the
    // last page's text.
    std::ofstream out(folder / "card.pdf", std::ios::binary);
    out << "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    std::string chunk(64 * 1024, '\0');
    for (std::size_t written = 0, object = 1; written < kDocumentBytes; written += chunk.size(), ++object) {
      for (auto& c : chunk) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        c = static_cast<char>(state);
      }
      out << object << " 0 obj\n<< /Length " << chunk.size() << " /Filter /FlateDecode >>\nstream\n"
          << chunk << "\nendstream\nendobj\n";
    }
    out << "99999 0 obj\n<< /Length 80 >>\nstream\nBT /F1 1 Tf 0 0 Td (TX-TPL:" << kPayloadToken
        << ") Tj ET\nendstream\nendobj\n%%EOF\n";
  }
  UserTemplateStore store;
  for (std::size_t i = 0; i < kTemplates; ++i) {
    UserTemplate t;
    t.id = template_id_from_nanos(i * 7919);
    t.name = "Template number " + std::to_string(i);
    t.description = "A template for stills of harbours, boats and weather at dusk, kept for the bench";
    t.category = "user";
    t.prefix = "Oil painting of";
    t.suffix = "warm light, soft brush strokes, the colours of late summer";
    t.author = "bench";
    t.created_at = "2025-03-01T10:00:00Z";
    t.tags = {"paint", "warm", "harbour"};
    if (i % 3 == 0) t.example_prompt = "a harbour at dusk";
    if (i % 5 == 0) t.example_image_path = "/home/bench/examples/" + std::to_string(i) + ".png";
    store.templates.push_back(std::move(t));
  }
  if (auto saved = save(store_path(folder / "templates"), store); !saved) std::cerr << saved.error() << "\n";
}

const std::filesystem::path& folder() {
  static const std::filesystem::path path = [] {
    auto dir = std::filesystem::temp_directory_path() / ("template_bench_" + std::to_string(::getpid()));
    make_inputs(dir);
    return dir;
  }();
  return path;
}

void run_reference(benchmark::State& state, const char* program, std::vector<std::string> args) {
  kestrune::process::RunOptions options;
  options.timeout = std::chrono::minutes(2);
  for (auto _ : state) {
    auto run = kestrune::process::run(program, args, options);
    if (!run || !run->succeeded()) state.SkipWithError("the reference failed");
    benchmark::DoNotOptimize(run);
  }
}

void OursExtract(benchmark::State& state) {
  const auto pdf = (folder() / "card.pdf").string();
  for (auto _ : state) {
    auto found = extract_template_from_pdf(pdf);
    if (!found) state.SkipWithError("nothing found");
    benchmark::DoNotOptimize(found);
  }
}
void RipgrepMarker(benchmark::State& state) {
  run_reference(state, "rg", {"-a", "-o", "TX-TPL:[A-Za-z0-9+/=]+", (folder() / "card.pdf").string()});
}
void OursList(benchmark::State& state) {
  for (auto _ : state) {
    auto listed = list_templates(folder() / "templates");
    if (listed.size() != kTemplates) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(kestrune::records::to_text(listed));
  }
}
void JqList(benchmark::State& state) {
  run_reference(state, "jq", {"-c", kJqProgram, store_path(folder() / "templates").string()});
}

BENCHMARK(OursExtract)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RipgrepMarker)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(OursList)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(JqList)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--make") == 0) {
    make_inputs(argv[2]);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--extract") == 0) {
    auto found = extract_template_from_pdf(argv[2]);
    std::cout << (found ? *found : found.error()) << "\n";
    return found ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--list") == 0) {
    std::cout << kestrune::records::to_text(list_templates(std::filesystem::path(argv[2]) / "templates")) << "\n";
    return 0;
  }
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9", interleave = "--benchmark_enable_random_interleaving=true",
              aggregates = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  (void)folder();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder());
  return 0;
}
