// graph_ingest of a large generated tree on the real engine, in memory or (with --file-store, as
// the application keeps its graphs) in the RocksDB stores of a data folder: the whole run and its
// write phase, timed inside; the process is timed from outside for wall time and peak memory
// (run_ingest_bench.py: the engine host's peak beside ours). With --dump it writes the write
// phase's input (files, functions, calls) as JSON for ingest_write_baseline.mjs, which sends the
// same bound batches through the npm SDK.
//
//   ingest_bench <folder> [files] [--dump path] [--file-store data-folder]

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/open.h"
#include "ingest/ingest.h"
#include "ingest/project_graph.h"
#include "records/records.h"

using namespace kestrune;
namespace fs = std::filesystem;

namespace {

// N files, half Go and half Python, ten functions each, calling within and across files.
void generate(const fs::path& root, int files) {
  for (int i = 0; i < files; ++i) {
    const fs::path dir = root / ("pkg" + std::to_string(i / 100));
    fs::create_directories(dir);
    std::ofstream out(dir / ("f" + std::to_string(i) + (i % 2 ? ".py" : ".go")));
    for (int f = 0; f < 10; ++f) {
      const std::string name = "fn" + std::to_string(i) + "_" + std::to_string(f);
      const std::string next = "fn" + std::to_string((i + 1) % files) + "_" + std::to_string(f);
      if (i % 2) {
        out << "def " << name << "(x):\n    if x and x > 1:\n        " << next << "(x)\n    return helper(x)\n\n";
      } else {
        out << "func " << name << "(x int) error {\n\tif x > 1 && x < 9 {\n\t\t" << next
            << "(x)\n\t}\n\treturn helper(x)\n}\n\n";
      }
    }
    if (i == 0) out << "func helper(x int) error { return nil }\n";
  }
}

class TimedGraph : public ingest::GraphTarget {
 public:
  TimedGraph(db::DatabaseHandle& database, std::optional<std::string> dump)
      : graph_(database, "bench"), dump_(std::move(dump)) {}
  std::expected<void, std::string> clear() override { return graph_.clear(); }
  std::expected<ingest::writer::WriteStats, std::string> write(std::vector<ingest::writer::FileRow> files,
                                                               std::vector<ingest::languages::ParsedFunction> functions,
                                                               std::vector<ingest::languages::ParsedCall> calls) override {
    if (dump_) {
      nlohmann::json payload = {{"files", nlohmann::json::array()},
                                {"functions", nlohmann::json::parse(records::to_text(functions))},
                                {"calls", nlohmann::json::parse(records::to_text(calls))}};
      for (const auto& f : files) payload["files"].push_back({{"path", f.path}, {"language", f.language}, {"line_count", f.line_count}});
      std::ofstream(*dump_) << payload.dump();
    }
    const auto start = std::chrono::steady_clock::now();
    auto stats = graph_.write(std::move(files), std::move(functions), std::move(calls));
    write_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return stats;
  }
  double write_ms = 0;

 private:
  ingest::ProjectGraph graph_;
  std::optional<std::string> dump_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ingest_bench <folder> [files] [--dump path]\n");
    return 2;
  }
  const fs::path root = argv[1];
  const int files = argc > 2 && argv[2][0] != '-' ? std::stoi(argv[2]) : 5000;
  std::optional<std::string> dump;
  std::optional<fs::path> data_folder;
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--dump") dump = argv[i + 1];
    if (std::string(argv[i]) == "--file-store") data_folder = argv[i + 1];
  }
  if (!fs::exists(root)) generate(root, files);
  if (data_folder) fs::create_directories(*data_folder);
  auto opened = data_folder ? db::db_open_embedded(*data_folder) : db::db_connect_memory();
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().c_str());
    return 1;
  }
  db::DatabaseHandle handle(std::move(*opened));
  TimedGraph graph(handle, dump);
  const auto start = std::chrono::steady_clock::now();
  auto done = ingest::ingest_directory(graph, root.string(), true, [](const ingest::IngestProgress&) {});
  const double total_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!done) {
    std::fprintf(stderr, "%s\n", done.error().c_str());
    return 1;
  }
  std::printf("{\"files\":%llu,\"functions\":%llu,\"call_edges\":%llu,\"containment_edges\":%llu,"
              "\"total_ms\":%.0f,\"write_ms\":%.0f}\n",
              static_cast<unsigned long long>(done->files), static_cast<unsigned long long>(done->functions),
              static_cast<unsigned long long>(done->call_edges),
              static_cast<unsigned long long>(done->containment_edges), total_ms, graph.write_ms);
  return 0;
}
