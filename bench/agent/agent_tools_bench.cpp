// Building and encoding an agent run's whole tool list, and encoding a 10,000-entry file list
// result, beside Node.js JSON.stringify of the same values. Rounds alternate: the Node.js
// reference (its own median over a batch of encodings) and then each of ours, so all see the
// same machine; the figures are the medians and the spread of the per-round ratios. Every round
// checks that our ways write the same text, and as many bytes as the reference.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tool_table.h"
#include "commands/agent/catalogue/catalogue_lists.h"
#include "commands/agent/catalogue/tool_list_encoding.h"
#include "commands/agent/catalogue/offered_tools.h"
#include "tools/tool_records.h"

namespace {
using namespace kestrune::commands::agent;

constexpr int kRounds = 7;

// Every set, the 19 built-in extension tools included, as one JSON array text: the values built
// and encoded on each call.
std::string build_and_encode_whole_tool_list() {
  catalogue::ToolList list = catalogue::build_agent_tools();
  for (auto build :
       {catalogue::task_board_tools, catalogue::trading_agent_tools, catalogue::cloudflare_pages_agent_tools,
        catalogue::crypto_tools, catalogue::browser_and_search_tools, catalogue::planning_profile_tools})
    for (auto& tool : build()) list.push_back(std::move(tool));
  return catalogue::encode_tool_list(list);
}

// The same list as an agent run makes it: the sets' shared entries, encoded once, and the list's
// text joined from theirs.
std::string join_whole_tool_list() {
  using catalogue::ToolSet;
  catalogue::OfferedTools tools;
  for (auto set : {ToolSet::main_catalogue, ToolSet::task_board, ToolSet::trading, ToolSet::cloudflare_pages,
                   ToolSet::crypto, ToolSet::browser_and_search, ToolSet::planning_profile})
    tools.add(set);
  return tools.text();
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
double median_us(F&& encode, int iterations, std::string& text) {
  std::vector<double> samples;
  for (int round = 0; round < 5; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i) text = encode();
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                      iterations);
  }
  std::sort(samples.begin(), samples.end());
  return samples[2];
}

struct Way {
  const char* name;
  std::function<std::string()> encode;
  std::vector<double> us, ratios;
  std::string text;
};

std::string stats(std::vector<double> values, int decimals = 2) {
  std::sort(values.begin(), values.end());
  char text[96];
  std::snprintf(text, sizeof text, "median %.*f (min %.*f, max %.*f)", decimals, values[values.size() / 2], decimals,
                values.front(), decimals, values.back());
  return text;
}

void compare(const char* title, const std::string& node_arguments, std::vector<Way> ways, int iterations) {
  std::vector<double> theirs;
  std::size_t their_bytes = 0;
  bool same = true;
  for (int round = 0; round < kRounds; ++round) {
    auto node = run_node(node_arguments + " " + std::to_string(iterations));
    if (node.is_discarded()) {
      std::cerr << "the Node.js reference failed\n";
      return;
    }
    theirs.push_back(node["median_us"].get<double>());
    their_bytes = node["bytes"].get<std::size_t>();
    for (auto& way : ways) {
      way.us.push_back(median_us(way.encode, iterations, way.text));
      way.ratios.push_back(way.us.back() / theirs.back());
      same = same && way.text == ways.front().text && way.text.size() == their_bytes;
    }
  }
  std::cout << title << "\n  node us:    " << stats(theirs) << "\n";
  for (const auto& way : ways)
    std::cout << "  " << way.name << "\n    ours us:    " << stats(way.us) << "\n    ours/node:  " << stats(way.ratios, 3)
              << "\n";
  std::cout << "  bytes: ours " << ways.front().text.size() << ", node " << their_bytes
            << (same ? " (same, every round)" : " (DIFFER)") << "\n";
}

}  // namespace

// Where the build-and-encode way's time goes: building the values alone, and encoding values
// built beforehand.
void split_tool_list() {
  std::string text;
  double build = median_us([] { return std::string(catalogue::build_agent_tools().size(), 'x'); }, 500, text);
  const auto built = catalogue::build_agent_tools();
  double encode = median_us([&] { return catalogue::encode_tool_list(built); }, 500, text);
  std::printf("  main catalogue alone: build %.2f us, encode %.2f us\n", build, encode);
}

int main() {
  kestrune::app::install_tool_table();  // the lists as the application offers them
  // The one-time cost the joined way pays at its first use: building and encoding every set.
  const auto first_start = std::chrono::steady_clock::now();
  const std::size_t first_bytes = join_whole_tool_list().size();
  std::printf("First use of the encoded sets: %.1f us (%zu bytes)\n",
              std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - first_start).count(),
              first_bytes);
  compare("Whole tool list (ours) / JSON.stringify (node)", std::string("tools ") + KESTRUNE_GOLDEN_DIR,
          {{"built and encoded on each call", build_and_encode_whole_tool_list},
           {"an agent run's list, joined from the sets encoded once", join_whole_tool_list}},
          500);
  split_tool_list();
  const auto files = file_list_entries(10000);
  compare("File list result of 10,000 entries", "files 10000",
          {{"encoded", [&] { return support::file_result_json(files); }}}, 50);
  return 0;
}
