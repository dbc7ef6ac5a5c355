// The workflow benchmarks' programs, each run as a whole process beside its reference
// (run_benchmarks.py):
//   workflow_bench graph FILE NODES EDGES     writes a workflow of NODES nodes and EDGES distinct edges
//   workflow_bench order FILE                 reads it, orders it and groups it into levels
//   workflow_bench saved SANDBOX COUNT        saves COUNT small workflows into the sandbox
//   workflow_bench list SANDBOX               lists the sandbox's saved workflows
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "commands/workflow/workflow_engine.h"
#include "commands/workflow/workflow_files.h"

namespace {

using namespace kestrune::commands::workflow;
namespace fs = std::filesystem;

std::string node_id(std::uint64_t i) {
  char text[24];
  std::snprintf(text, sizeof text, "n%06llu", static_cast<unsigned long long>(i));
  return text;
}

// A deterministic DAG: every edge leads from a lower to a higher index, no pair twice.
WorkflowDefinition make_graph(std::uint64_t nodes, std::uint64_t edges) {
  WorkflowDefinition wf{"bench", "Bench", std::nullopt, {}, {}, 1, 1};
  for (std::uint64_t i = 0; i < nodes; ++i)
    wf.nodes.push_back({node_id(i), "transform", "T", double(i % 100) * 10, double(i / 100) * 10,
                        nlohmann::json{{"data", nlohmann::json::object()}}, {}, {}, std::nullopt});
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  while (wf.edges.size() < edges) {
    std::uint64_t a = next() % nodes, b = next() % nodes;
    if (a == b) continue;
    if (a > b) std::swap(a, b);
    if (!seen.emplace(a, b).second) continue;
    wf.edges.push_back({"e" + std::to_string(wf.edges.size()), node_id(a), "out", node_id(b), "in", "onSuccess",
                        std::nullopt, std::nullopt});
  }
  return wf;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "graph" && argc == 5) {
    std::ofstream(argv[2], std::ios::binary)
        << kestrune::records::to_text(make_graph(std::stoull(argv[3]), std::stoull(argv[4])));
    return 0;
  }
  if (mode == "order" && argc == 3) {
    auto wf = kestrune::records::from_text<WorkflowDefinition>(read(argv[2]));
    if (!wf) return std::cerr << wf.error() << "\n", 1;
    auto order = topological_order(*wf);
    if (!order) return std::cerr << order.error() << "\n", 1;
    const auto levels = compute_levels(*wf, *order);
    std::cout << order->size() << " nodes in " << levels.size() << " levels\n";
    return 0;
  }
  if (mode == "saved" && argc == 4) {
    const fs::path sandbox = fs::canonical(argv[2]);
    for (std::uint64_t i = 0, n = std::stoull(argv[3]); i < n; ++i) {
      auto wf = make_graph(20, 20);
      wf.id = "workflow-" + std::to_string(i);
      wf.name = "Workflow " + std::to_string(i);
      if (auto saved = save_workflow(sandbox, kestrune::records::to_text(wf), 1'700'000'000'000 + i * 7 % 1000); !saved)
        return std::cerr << saved.error() << "\n", 1;
    }
    return 0;
  }
  if (mode == "list" && argc == 3) {
    auto listed = list_workflows(fs::canonical(argv[2]));
    if (!listed) return std::cerr << listed.error() << "\n", 1;
    std::cout << listed->size() << " workflows\n";
    return 0;
  }
  std::cerr << "usage: workflow_bench graph FILE NODES EDGES | order FILE | saved SANDBOX COUNT | list SANDBOX\n";
  return 2;
}
