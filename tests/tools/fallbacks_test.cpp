// The fallback rules of the session, chat and voice paths; the brave tools against the loopback
// fake of the maker's service.
#include "tools/fallbacks.h"

#include <gtest/gtest.h>

#include <regex>

#include "fakes/fake_server.h"
#include "trellion/sdk/client.h"
#include "trellion/sdk/net_transport.h"

namespace kestrune::commands::agent::support {
namespace {

TEST(SessionFallbacks, ProjectNameAndLabels) {
  const std::pair<std::string_view, std::string> names[] = {{"/home/u/proj/", "proj"},
                                                            {"/home/u/proj", "proj"},
                                                            {"/home/u/proj/.", "proj"},
                                                            {"/", "unknown"},
                                                            {"", "unknown"},
                                                            {"/a/..", "unknown"},
                                                            {"rel/x", "x"},
                                                            {"/p/bad\xff", "bad\xEF\xBF\xBD"}};
  for (const auto& [path, name] : names) EXPECT_EQ(project_name(path), name) << path;
  EXPECT_EQ(session_log_label(std::nullopt), "unknown");
  EXPECT_EQ(session_log_label("s1"), "s1");
  EXPECT_EQ(block_reason(std::nullopt), "Security policy");
  EXPECT_EQ(block_reason("no rm"), "no rm");
}

TEST(SessionFallbacks, KnowledgeStatusText) {
  EXPECT_EQ(knowledge_status_text("proj", 1, std::nullopt, 0),
            "\n\nKNOWLEDGE STORE STATUS:\nProject: proj | 1 stored facts");
  EXPECT_EQ(knowledge_status_text("proj", 0, std::pair<std::string, std::string>{"Fix auth", "2026-01-01T00:00:00Z"},
                                  1767225600 + 3 * 3600),
            "\n\nKNOWLEDGE STORE STATUS:\nProject: proj | 0 stored facts | Last session: \"Fix auth\" (3h ago)");
  EXPECT_EQ(knowledge_status_lines(true, nullptr, "/p"), "");
  EXPECT_EQ(knowledge_status_lines(false, nullptr, "/p"), "");
}

TEST(SessionFallbacks, PseudoBatchBlockCutsTheCommandAtACharacterBoundary) {
  std::string long_command(200, 'a');
  EXPECT_EQ(pseudo_batch_block_text(2, long_command, "Security policy"),
            "BLOCKED: Command #2 ('" + std::string(80, 'a') +
                "') blocked by security policy: Security policy. Remove this command from the batch and try again.");
  std::string multibyte = std::string(79, 'a') + "é" + "tail";  // byte 80 is inside "é"
  EXPECT_NE(pseudo_batch_block_text(1, multibyte, "r").find("('" + std::string(79, 'a') + "')"), std::string::npos);
}

TEST(SessionFallbacks, BlockedStreamMessages) {
  using J = nlohmann::json;
  struct Case {
    std::string_view event;
    J data;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {"error", J{{"error", "quota"}}, "quota"},
      {"error", J{{"error", {{"message", ""}}}}, ""},
      {"response.failed", J{{"message", "m"}, {"error", {{"message", "inner"}}}}, "inner"},
      {"response.error", J::object(), "Request blocked by content moderation"},
      {"error", J{{"error", 5}}, "Request blocked by content moderation"},
      {"response.completed", J{{"response", {{"status", "cancelled"}}}}, "Request was blocked or cancelled"},
      {"response.completed", J{{"status", "failed"}, {"status_details", {{"reason", "policy"}}}}, "policy"},
      {"response.completed", J{{"response", {{"status", "completed"}}}}, std::nullopt},
      {"response.output_text.delta", J{{"error", "x"}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(blocked_stream_message(c.event, c.data), c.message) << c.event << c.data;
  std::vector<std::pair<std::string, std::string>> emitted;
  EXPECT_TRUE(report_blocked_stream_event("error", J{{"error", "quota"}}, [&](std::string_view name, std::string p) {
    emitted.emplace_back(name, std::move(p));
  }));
  EXPECT_FALSE(report_blocked_stream_event("response.completed", J{{"status", "completed"}}, {}));
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].first, "agent-text-delta");
  EXPECT_EQ(emitted[0].second, R"({"delta":"\n\n**Request blocked**: quota\n"})");
}

TEST(ChatFallbacks, ArgumentsCountOnlyWithTheirType) {
  using J = nlohmann::json;
  EXPECT_EQ(image_provider(std::nullopt, J{{"provider", 42}}), "xai");
  EXPECT_EQ(image_provider(std::nullopt, J{{"provider", "gemini_pro"}}), "gemini_pro");
  EXPECT_EQ(image_provider("", J{{"provider", "gemini_pro"}}), "");
  EXPECT_EQ(video_provider(std::nullopt, J::array()), "grok_video");
  EXPECT_EQ(aspect_ratio(std::nullopt, J{{"aspect_ratio", "16:9"}}), "16:9");
  EXPECT_EQ(aspect_ratio("1:1", J{{"aspect_ratio", "16:9"}}), "1:1");
  EXPECT_EQ(aspect_ratio(std::nullopt, J{{"aspect_ratio", 3}}), std::nullopt);
  const std::pair<J, std::uint64_t> durations[] = {{J{{"duration_seconds", 25}}, 10},
                                                   {J{{"duration_seconds", 8.0}}, 8},
                                                   {J{{"duration_seconds", "12"}}, 8},
                                                   {J{{"duration_seconds", 4}}, 4},
                                                   {J::object(), 8}};
  for (const auto& [arguments, seconds] : durations)
    EXPECT_EQ(video_duration_seconds(std::nullopt, arguments), seconds);
  EXPECT_EQ(video_duration_seconds(std::uint8_t{12}, J{{"duration_seconds", 4}}), 12u);
  EXPECT_EQ(openai_base_address(std::nullopt), kOpenAiPublicBase);
  EXPECT_EQ(openai_base_address("https://managed/openai"), "https://managed/openai");
  // One origin, so a caller's "/v1/responses" never doubles the version.
  EXPECT_EQ(openai_base_address(std::nullopt) + "/v1/responses", "https://api.openai.com/v1/responses");
  EXPECT_EQ(openai_base_address("https://proxy.test/v1/") + "/v1/responses", "https://proxy.test/v1/responses");
  EXPECT_EQ(gemini_base_address(std::nullopt), kGeminiPublicBase);
  EXPECT_EQ(managed_video_route(true, "k", "https://svc"),
            (std::pair<std::string, std::string>{"k", "https://svc/openai"}));
  EXPECT_EQ(managed_video_route(false, "k", "https://svc"), std::nullopt);
  EXPECT_EQ(managed_video_route(true, std::nullopt, "https://svc"), std::nullopt);
}

TEST(ChatFallbacks, SearchTextFromAnswerAndSources) {
  std::vector<SearchSource> six;
  for (int i = 1; i <= 6; ++i) six.push_back({"T" + std::to_string(i), "https://u/" + std::to_string(i), "d", {}});
  auto text = brave_search_text("42", six);
  EXPECT_TRUE(text.starts_with("**Answer:** 42\n\n**Sources:**\n- [T1](https://u/1) — d\n"));
  EXPECT_EQ(text.find("T6"), std::string::npos);
  EXPECT_NE(text.find("T5"), std::string::npos);
  EXPECT_EQ(brave_search_text(std::nullopt, {}), "No results found.");
  EXPECT_EQ(brave_search_text("a", six, "down"), "Search error: down");
}

TEST(VoiceFallbacks, SessionIdIsTheConfiguredOneOrAFreshUuid) {
  EXPECT_EQ(voice_session_id("mine"), "mine");
  const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  auto first = voice_session_id(std::nullopt);
  EXPECT_TRUE(std::regex_match(first, uuid)) << first;
  EXPECT_NE(first, voice_session_id(std::nullopt));
}

struct ServiceFake {
  fakes::FakeServer server;
  trellion::sdk::TrellionClient client = [this] {
    trellion::sdk::ClientConfig config;
    config.api_key = "k";
    config.base_url = server.base_url();
    trellion::sdk::ClientHooks hooks;
    hooks.write_line = [](std::string_view) {};
    hooks.wait = [](std::chrono::milliseconds) {};
    return trellion::sdk::make_trellion_client(std::move(config), std::move(hooks)).value();
  }();
};

TEST(BraveThroughService, AnswerAndSourcesFromTheTwoCalls) {
  ServiceFake f;
  f.server.on("POST", "/tai/v1/search/answer",
              fakes::Reply::json(200, R"({"choices":[{"index":0,"message":{"role":"assistant","content":"Paris"}}]})"));
  f.server.on(
      "POST", "/tai/v1/search/web",
      fakes::Reply::json(200, R"({"query":"q","web":[{"title":"Wiki","url":"https://w","description":"cap"}]})"));
  EXPECT_EQ(brave_search_through_service(f.client, "capital of France"),
            "**Answer:** Paris\n\n**Sources:**\n- [Wiki](https://w) — cap\n");
  EXPECT_EQ(brave_answer_through_service(f.client, "capital of France"), "Paris");
  bool sent_query = false;
  bool asked_five = false;
  for (const auto& request : f.server.requests()) {
    if (request.path == "/tai/v1/search/answer")
      sent_query = request.body == R"({"messages":[{"role":"user","content":"capital of France"}]})";
    if (request.path == "/tai/v1/search/web") asked_five = nlohmann::json::parse(request.body).value("count", 0) == 5;
  }
  EXPECT_TRUE(sent_query);
  EXPECT_TRUE(asked_five);
}

TEST(BraveThroughService, FailuresAreDroppedOrShown) {
  ServiceFake f;
  f.server.on("POST", "/tai/v1/search/answer", fakes::Reply::json(200, R"({"choices":[]})"));
  f.server.on("POST", "/tai/v1/search/web", fakes::Reply::json(400, R"({"error":{"message":"bad"}})"));
  EXPECT_EQ(brave_search_through_service(f.client, "q"), "No results found.");
  EXPECT_EQ(brave_answer_through_service(f.client, "q"), "");
  ServiceFake g;
  g.server.on("POST", "/tai/v1/search/answer", fakes::Reply::json(401, R"({"error":{"message":"no key"}})"));
  EXPECT_TRUE(brave_answer_through_service(g.client, "q").starts_with("Search error: tai: "));
}

}  // namespace
}  // namespace kestrune::commands::agent::support
