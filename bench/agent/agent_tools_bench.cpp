// Building and encoding an agent run's whole tool list, and encoding a 10,000-entry file list
// result, beside Node.js JSON.stringify of the same values. Rounds alternate: the Node.js
// reference (its own median over a batch of encodings) and then ours, so both see the same
// machine; the figures are the medians and the spread of the per-round ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/agent/catalogue/tool_definition.h"
#include "commands/agent/catalogue/tool_list_encoding.h"
#include "commands/agent/support/tool_records.h"

namespace {
using namespace kestrune::commands::agent;

constexpr int kRounds = 7;

// Every set, the 19 built-in extension tools included, as one JSON array text.
std::string encode_whole_tool_list() {
  catalogue::ToolList list = catalogue::build_agent_tools();
  for (auto build :
       {catalogue::task_board_tools, catalogue::trading_agent_tools, catalogue::cloudflare_pages_agent_tools,
        catalogue::crypto_tools, catalogue::browser_and_search_tools, catalogue::planning_profile_tools})
    for (auto& tool : build()) list.push_back(std::move(tool));
  return catalogue::encode_tool_list(list);
}

support::FileListResult file_list_entries(int count) {
  support::FileListResult result{"/home/user/project/src", {}, static_cast<std::uint64_t>(count)};
  result.entries.reserve(count);
  for (int i = 0; i < count; ++i) {
    bool dir = i % 7 == 0;
    std::string name = dir ? "module_" + std::to_string(i) : "file_" + std::to_string(i) + ".rs";
    result.entries.push_back({"/home/user/project/src/group_" + std::to_string(i % 50) + "/" + name, name, !dir, dir,
                              dir ? 0u : static_cast<std::uint64_t>((i * 7919) % 100000)});
  }
  return result;
}

nlohmann::json run_node(const std::string& arguments) {
  const std::string command = "node " KESTRUNE_BENCH_DIR "/tool_list_baseline.mjs " + arguments;
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  if (pipe) ::pclose(pipe);
  return nlohmann::json::parse(output, nullptr, false);
}

template <class F>
double median_us(F&& encode, int iterations, std::size_t& bytes) {
  std::vector<double> samples;
  for (int round = 0; round < 5; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i) bytes = encode().size();
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                      iterations);
  }
  std::sort(samples.begin(), samples.end());
  return samples[2];
}

template <class F>
void compare(const char* title, const std::string& node_arguments, F&& encode, int iterations) {
  std::vector<double> ours, theirs, ratios;
  std::size_t our_bytes = 0, their_bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto node = run_node(node_arguments + " " + std::to_string(iterations));
    if (node.is_discarded()) {
      std::cerr << "the Node.js reference failed\n";
      return;
    }
    theirs.push_back(node["median_us"].get<double>());
    their_bytes = node["bytes"].get<std::size_t>();
    ours.push_back(median_us(encode, iterations, our_bytes));
    ratios.push_back(ours.back() / theirs.back());
  }
  auto stats = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "median %.2f (min %.2f, max %.2f)", values[values.size() / 2], values.front(),
                  values.back());
    return std::string(text);
  };
  std::cout << title << "\n  ours us:    " << stats(ours) << "\n  node us:    " << stats(theirs)
            << "\n  ours/node:  " << stats(ratios) << "\n  bytes: ours " << our_bytes << ", node " << their_bytes
            << (our_bytes == their_bytes ? " (same)" : " (DIFFER)") << "\n";
}

}  // namespace

// Where our time goes: building the values alone, and encoding values built beforehand.
void split_tool_list() {
  std::size_t bytes = 0;
  double build = median_us([] { return std::string(catalogue::build_agent_tools().size(), 'x'); }, 500, bytes);
  const auto built = catalogue::build_agent_tools();
  double encode = median_us([&] { return catalogue::encode_tool_list(built); }, 500, bytes);
  std::printf("  main catalogue alone: build %.2f us, encode %.2f us\n", build, encode);
}

int main() {
  compare("Whole tool list, built and encoded (ours) / JSON.stringify (node)",
          std::string("tools ") + KESTRUNE_GOLDEN_DIR, encode_whole_tool_list, 500);
  split_tool_list();
  const auto files = file_list_entries(10000);
  compare(
      "File list result of 10,000 entries", "files 10000", [&] { return support::file_result_json(files); }, 50);
  return 0;
}
