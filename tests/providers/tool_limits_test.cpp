// A run whose tools pass what its service takes in one request is told so before anything is
// sent; the strict fakes refuse such a request as the services do.

#include <gtest/gtest.h>

#include "gemini_test_support.h"
#include "providers/google/agent.h"
#include "providers/openai/agent.h"
#include "provider_support.h"

namespace kestrune::providers {
namespace {

using fakes::FakeServer;
using fakes::Reply;
using testing::Recorder;

// `own` of the app's tools, then three MCP servers' tools, each name its own.
std::vector<ToolDef> offered(std::size_t own, std::size_t filesystem, std::size_t memory) {
  std::vector<ToolDef> tools;
  const auto add = [&](std::size_t count, const std::string& prefix, const std::string& group) {
    for (std::size_t i = 0; i < count; ++i) {
      ToolDef tool = testing::sample_tool(prefix + std::to_string(i));
      tool.group = group;
      tools.push_back(std::move(tool));
    }
  };
  add(own, "own_", "the app's own tools");
  add(filesystem, "lmcp_fs_", "MCP server 'filesystem'");
  add(memory, "lmcp_memory_", "MCP server 'memory'");
  return tools;
}

// Which endpoint the loopback address stands for while a case runs.
class VertexHost {
 public:
  explicit VertexHost(bool vertex) {
    auto settings = provider_settings();
    if (vertex) settings.vertex_ai_host = settings.google_api_domain = "127.0.0.1";
    set_provider_settings(settings);
  }
  ~VertexHost() { set_provider_settings(ProviderSettings::from_environment()); }
  VertexHost(const VertexHost&) = delete;
  VertexHost& operator=(const VertexHost&) = delete;
};

TEST(ToolLimits, ARunOverItsServicesLimitSendsNothingAndSaysWhatBringsTheTools) {
  enum class Road { openai, gemini };
  struct Case {
    const char* what;
    Road road;
    bool vertex;
    std::size_t own, filesystem, memory;
    std::string refusal;  // empty: the request goes out
  };
  const Case cases[] = {
      {"GPT, 129 tools", Road::openai, false, 100, 20, 9,
       "This run offers 129 tools and OpenAI takes at most 128 in one request, so nothing was sent. They come from: "
       "the app's own tools 100, MCP server 'filesystem' 20, MCP server 'memory' 9. Turn off 1 tool or more (an MCP "
       "server, or tools in the agent's profile) and run again."},
      {"GPT, 158 tools", Road::openai, false, 84, 65, 9,
       "This run offers 158 tools and OpenAI takes at most 128 in one request, so nothing was sent. They come from: "
       "the app's own tools 84, MCP server 'filesystem' 65, MCP server 'memory' 9. Turn off 30 tools or more (an MCP "
       "server, or tools in the agent's profile) and run again."},
      {"GPT, 128 tools", Road::openai, false, 100, 19, 9, ""},
      {"Gemini at Vertex AI, 129 declarations", Road::gemini, true, 129, 0, 0,
       "This run offers 129 tools and Vertex AI takes at most 128 in one request, so nothing was sent. They come from: "
       "the app's own tools 129. Turn off 1 tool or more (an MCP server, or tools in the agent's profile) and run "
       "again."},
      // The Gemini API publishes no such limit.
      {"Gemini API, 129 declarations", Road::gemini, false, 100, 20, 9, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VertexHost host(c.vertex);
    FakeServer server;
    server.on("POST", "/v1/responses", Reply::text(401, "bad key"));
    server.on("POST", "/v1beta/models/gemini-x:streamGenerateContent", Reply::text(401, "bad key"));
    Recorder recorder;
    auto request = recorder.request(c.road == Road::openai ? "gpt-x" : "gemini-x", 1);
    request.tools = offered(c.own, c.filesystem, c.memory);
    auto outcome = c.road == Road::openai ? openai::agent::run(std::move(request), "k", server.base_url())
                                          : google::agent::run(std::move(request), "k", server.base_url());
    ASSERT_FALSE(outcome);
    if (!c.refusal.empty()) {
      EXPECT_EQ(outcome.error().kind, ProviderError::Kind::Other);
      EXPECT_EQ(outcome.error().display(), c.refusal);
      EXPECT_TRUE(server.requests().empty());
      continue;
    }
    ASSERT_FALSE(server.requests().empty());
    // The service took the list: what failed is the scripted key refusal.
    EXPECT_NE(outcome.error().message.find("401"), std::string::npos) << outcome.error().message;
  }
}

}  // namespace
}  // namespace kestrune::providers
