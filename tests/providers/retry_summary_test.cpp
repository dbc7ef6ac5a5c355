// What every loop answers once its attempts are used up: a network failure. The agent loops of
// OpenAI and Gemini hold the last attempt's text with its kind prefix, the others its bare text;
// a single completion whose last attempt got a retried status ends with that status text.

#include <gtest/gtest.h>

#include <functional>

#include "providers/anthropic/agent.h"
#include "providers/anthropic/simple.h"
#include "providers/google/agent.h"
#include "providers/google/simple.h"
#include "providers/openai/agent.h"
#include "providers/openai/simple.h"
#include "providers/xai/agent.h"
#include "provider_support.h"

namespace kestrune::providers {
namespace {

using fakes::FakeServer;
using fakes::Reply;
using testing::Recorder;

using SummaryCall = std::function<std::expected<std::string, ProviderError>(const std::string& base_url, Recorder&)>;

SummaryCall summary_agent_loop(AgentLoopOutcome (*run)(AgentLoopRequest, const std::string&, const std::string&),
                const std::string& model) {
  return [run, model](const std::string& base_url, Recorder& recorder) -> std::expected<std::string, ProviderError> {
    auto result = run(recorder.request(model, 1), "k", base_url);
    if (!result) return std::unexpected(result.error());
    return result->text;
  };
}

SummaryCall summary_single(std::function<CompletionOutcome(const std::string&, const RunControl&)> complete) {
  return [complete](const std::string& base_url, Recorder& recorder) -> std::expected<std::string, ProviderError> {
    RunControl control{{}, recorder.wait(), {}};
    auto result = complete(base_url, control);
    if (!result) return std::unexpected(result.error());
    return result->text;
  };
}

struct SummaryCase {
  std::string name;
  SummaryCall call;
  std::string path;
  Reply reply;  // every attempt's answer
  std::string display;
};

TEST(RetrySummary, EveryLoopEndsWithANetworkFailure) {
  const std::string gemini_stream = "/v1beta/models/g:streamGenerateContent";
  const std::string gemini_once = "/v1beta/models/g:generateContent";
  const auto anthropic_simple = summary_single([](const std::string& base, const RunControl& control) {
    return anthropic::simple::complete(std::string("hi"), "k", base, "m", "", {}, {}, {}, 10, control);
  });
  const auto gemini_simple = summary_single([](const std::string& base, const RunControl& control) {
    return google::simple::complete(std::string("hi"), "k", base, "g", "", {}, {}, 10, control);
  });
  const auto openai_simple = summary_single([](const std::string& base, const RunControl& control) {
    return openai::simple::complete("k", base, "m", "", {}, "hi", 10, control);
  });
  const auto compat_simple = summary_single([](const std::string& base, const RunControl& control) {
    return openai::simple::complete_compat("k", base, "m", "", {}, "hi", 10, control);
  });
  const std::vector<SummaryCase> cases{
      {"anthropic agent, 429", summary_agent_loop(&anthropic::agent::run, "claude-x"), "/v1/messages",
       Reply::text(429, "slow"),
       "Network error: Anthropic API failed after retries: Anthropic API error 429 Too Many Requests"},
      {"xai agent, 503", summary_agent_loop(&xai::agent::run, "grok-4"), "/v1/responses", Reply::text(503, "busy"),
       "Network error: xAI API failed after retries: xAI API error 503 Service Unavailable"},
      {"openai agent, 429", summary_agent_loop(&openai::agent::run, "gpt-5"), "/v1/responses", Reply::text(429, "slow"),
       "Network error: OpenAI API failed after retries: Rate limit: OpenAI API error 429 Too Many Requests"},
      {"openai agent, no completed event", summary_agent_loop(&openai::agent::run, "gpt-5"), "/v1/responses",
       Reply::stream({"data: [DONE]\n"}),
       "Network error: OpenAI API failed after retries: Parse error: OpenAI stream ended without response.completed "
       "event"},
      {"gemini agent, 503", summary_agent_loop(&google::agent::run, "g"), gemini_stream, Reply::text(503, "busy"),
       "Network error: Gemini API failed after retries: Gemini API error 503 Service Unavailable"},
      {"gemini agent, 429", summary_agent_loop(&google::agent::run, "g"), gemini_stream, Reply::text(429, "slow"),
       "Network error: Gemini API failed after retries: Rate limit: Gemini API error 429 Too Many Requests"},
      // The single completions: a retried status on the third attempt is the answer itself.
      {"anthropic single, 529", anthropic_simple, "/v1/messages", Reply::text(529, "busy"),
       "Anthropic API error 529 <unknown status code>"},
      {"gemini single, 503", gemini_simple, gemini_once, Reply::text(503, "busy"),
       "Gemini API error 503 Service Unavailable"},
      {"openai single, 503", openai_simple, "/v1/responses", Reply::text(503, "busy"),
       "OpenAI API error 503 Service Unavailable"},
      {"compat single, 503", compat_simple, "/v1/chat/completions", Reply::text(503, "busy"),
       "API error 503 Service Unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.on("POST", c.path, c.reply);
    Recorder recorder;
    auto result = c.call(server.base_url(), recorder);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), c.display);
    if (c.display.starts_with("Network error: ")) {
      EXPECT_EQ(result.error().kind, ProviderError::Kind::Network);
    }
    EXPECT_EQ(server.requests().size(), 3u);
  }
}

// Requests that never reach a server: every single completion sums them up as a network failure.
TEST(RetrySummary, UnsentRequestsOfTheSingleCompletions) {
  const std::string closed = "http://127.0.0.1:1";  // nothing listens there
  struct UnsentCase {
    std::string name;
    std::function<CompletionOutcome(const RunControl&)> call;
    std::string starts;
  };
  const std::vector<UnsentCase> cases{
      {"anthropic", [&](const RunControl& c) {
         return anthropic::simple::complete(std::string("hi"), "k", closed, "m", "", {}, {}, {}, 10, c);
       }, "Network error: Anthropic API failed after retries: Anthropic request failed: "},
      {"gemini", [&](const RunControl& c) {
         return google::simple::complete(std::string("hi"), "k", closed, "g", "", {}, {}, 10, c);
       }, "Network error: Gemini API failed after retries: Request failed: "},
      {"openai", [&](const RunControl& c) { return openai::simple::complete("k", closed, "m", "", {}, "hi", 10, c); },
       "Network error: OpenAI API failed after retries: OpenAI request failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    auto result = c.call(RunControl{{}, recorder.wait(), {}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ProviderError::Kind::Network);
    EXPECT_TRUE(result.error().display().starts_with(c.starts)) << result.error().display();
    EXPECT_EQ(recorder.waits.size(), 2u);
  }
}

}  // namespace
}  // namespace kestrune::providers
