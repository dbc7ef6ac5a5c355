// The MCP conformance tool's client scenarios, run against our client. Each scenario's checks
// must succeed, but for the deviations listed with their reasons; a deviation that no longer
// fails is reported too, so the list stays true.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "support/temp_folder.h"

namespace {

using nlohmann::json;

const std::string kTool = std::string(KESTRUNE_MCP_CONFORMANCE) + "/node_modules/@modelcontextprotocol/conformance/dist/index.js";
const std::string kBridge = std::string(KESTRUNE_MCP_CONFORMANCE) + "/stdio_bridge.mjs";

// Every check the tool wrote for the scenario, from its checks.json.
json run_scenario(const std::string& scenario, const std::filesystem::path& out) {
  const std::string command = "node '" + kTool + "' client --command '" + KESTRUNE_CONFORMANCE_CLIENT + " " +
                              kBridge + "' --scenario '" + scenario + "' -o '" + out.string() + "' >'" +
                              (out / "tool.log").string() + "' 2>&1";
  std::filesystem::create_directories(out);
  std::system(command.c_str());  // its exit tells a failed check, which the checks say better
  for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
    if (entry.path().filename() == "checks.json") return json::parse(std::ifstream(entry.path()));
  }
  std::ifstream log(out / "tool.log");
  return std::string(std::istreambuf_iterator<char>(log), {});
}

struct Scenario {
  std::string name;
  // Check id -> why it fails by design.
  std::map<std::string, std::string> deviations;
};

TEST(McpConformance, ClientScenarios) {
  const std::vector<Scenario> scenarios = {
      // The tool wants 2025-06-18 or later; the client asks for "2024-11-05", the version it is
      // built to, and takes whatever the server answers.
      {"initialize", {{"mcp-client-initialization", "asks for protocol version 2024-11-05"}}},
      {"tools_call", {}},
      // No user stands behind a local server's client: elicitation is declined, not accepted
      // with defaults, and the capability is not declared.
      {"elicitation-sep1034-client-defaults",
       {{"client-elicitation-sep1034-general", "declines elicitation"},
        {"client-elicitation-sep1034-string-default", "declines elicitation"},
        {"client-elicitation-sep1034-integer-default", "declines elicitation"},
        {"client-elicitation-sep1034-number-default", "declines elicitation"},
        {"client-elicitation-sep1034-enum-default", "declines elicitation"},
        {"client-elicitation-sep1034-boolean-default", "declines elicitation"}}},
  };
  kestrune::testing::TempFolder folder;
  std::string table;
  for (const auto& scenario : scenarios) {
    const json checks = run_scenario(scenario.name, folder.path() / scenario.name);
    ASSERT_TRUE(checks.is_array()) << scenario.name << ": " << checks.dump();
    std::size_t judged = 0;
    bool passed = true;
    for (const auto& check : checks) {
      const std::string id = check.value("id", "");
      const std::string status = check.value("status", "");
      if (status == "INFO") continue;
      ++judged;
      passed = passed && status == "SUCCESS";
      if (scenario.deviations.contains(id)) {
        EXPECT_NE(status, "SUCCESS") << scenario.name << "/" << id << " passes now: drop its deviation";
      } else {
        EXPECT_EQ(status, "SUCCESS") << scenario.name << "/" << id << ": " << check.value("errorMessage", "");
      }
    }
    EXPECT_GT(judged, 0U) << scenario.name;
    table += scenario.name + ": " + (passed ? "pass" : "fail") + "\n";
  }
  std::cout << table;
}

}  // namespace
