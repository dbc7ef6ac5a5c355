// Our local MCP client as the conformance tool runs a client: "<program> <bridge script> <URL>",
// the scenario named by MCP_CONFORMANCE_SCENARIO. It starts the bridge to the scenario's server
// as a local server (handshake and tool list) and calls the tools the scenario asks for.
#include <cstdlib>
#include <iostream>

#include "commands/local_mcp/local_mcp_client.h"
#include "commands/local_mcp/route_tool_call.h"

using namespace kestrune::commands::local_mcp;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mcp_conformance_client <bridge script> <server URL>\n";
    return 2;
  }
  const char* named = std::getenv("MCP_CONFORMANCE_SCENARIO");
  const std::string scenario = named ? named : "";
  ServerTable table;
  auto started = start_server(table.entries, {"conformance", "node", {argv[1], argv[2]}, {}});
  if (!started) {
    std::cerr << started.error() << "\n";
    return 1;
  }
  int status = 0;
  const auto call = [&](const std::string& tool, const std::string& arguments) {
    const std::string output = call_local_tool(table, offered_tools_of(table.entries), "lmcp_conformance_" + tool, arguments);
    std::cout << tool << ": " << output << "\n";
    if (output.starts_with("Error calling MCP tool: ")) status = 1;
  };
  if (scenario == "tools_call") call("add_numbers", R"({"a":5,"b":3})");
  if (scenario == "elicitation-sep1034-client-defaults") call("test_client_elicitation_defaults", "{}");
  if (scenario == "sse-retry") call("test_reconnection", "{}");
  stop_server(table.entries, "conformance");
  return status;
}
