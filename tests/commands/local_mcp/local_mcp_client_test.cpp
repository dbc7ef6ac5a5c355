// The client's start of a server: every page of its tool list, and only the protocol version
// the client speaks.
#include <gtest/gtest.h>

#include "commands/local_mcp/local_mcp_client.h"

namespace kestrune::commands::local_mcp {
namespace {

LocalMcpServerConfig scripted(std::vector<std::string> options) {
  std::vector<std::string> args{KESTRUNE_SCRIPTED_MCP_SERVER};
  args.insert(args.end(), options.begin(), options.end());
  return {"s", "python3", std::move(args), {}};
}

struct StopAll {
  ServerMap servers;
  ~StopAll() {
    std::vector<std::string> names;
    for (const auto& [name, server] : servers) names.push_back(name);
    for (const auto& name : names) stop_server(servers, name);
  }
};

TEST(LocalMcpClient, EveryPageOfToolsIsListed) {
  StopAll table;
  auto tools = start_server(table.servers, scripted({"--pages"}));
  ASSERT_TRUE(tools) << tools.error();
  std::vector<std::string> names;
  for (const auto& tool : *tools) names.push_back(tool.name);
  EXPECT_EQ(names, (std::vector<std::string>{"echo", "read_file", "plain"}));
  EXPECT_EQ(table.servers.at("s")->next_id.load(), 6U);  // initialize and four pages
}

TEST(LocalMcpClient, OnlyOurProtocolVersionAndAnEndingToolListAreAccepted) {
  struct Case {
    std::vector<std::string> options;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--version", R"("2099-01-01")"},
       R"(MCP initialize failed for 's': the server answered protocol version "2099-01-01", this client speaks 2024-11-05)"},
      {{"--version", "null"},
       "MCP initialize failed for 's': the server answered protocol version null, this client speaks 2024-11-05"},
      {{"--version", "20241105"},
       "MCP initialize failed for 's': the server answered protocol version 20241105, this client speaks 2024-11-05"},
      {{"--same-cursor"}, "MCP tools/list failed for 's': the server answered the same cursor again: again"},
  };
  for (const auto& c : cases) {
    StopAll table;
    auto refused = start_server(table.servers, scripted(c.options));
    ASSERT_FALSE(refused) << c.error;
    EXPECT_EQ(refused.error(), c.error);
    EXPECT_FALSE(table.servers.contains("s"));
  }
}

}  // namespace
}  // namespace kestrune::commands::local_mcp
