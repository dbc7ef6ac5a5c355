// Loopback stand-ins for the planning review benchmark, answering at once from memory: xAI's
// Responses endpoint with a plan and Anthropic's Messages endpoint with an approving review.
//   planning_fake PORT
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: planning_fake PORT\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  std::string plan = "## Overview\\nAdd a login form.\\n\\n## Steps\\n";
  for (int i = 1; i <= 40; ++i) plan += std::to_string(i) + ". Write part " + std::to_string(i) + " of the form.\\n";
  const std::string plan_answer =
      R"({"id":"resp_1","object":"response","status":"completed","output":[{"type":"message","role":"assistant",)"
      R"("content":[{"type":"output_text","text":")" + plan +
      R"(","annotations":[]}]}],"usage":{"input_tokens":420,"output_tokens":900,"total_tokens":1320}})";
  const std::string review_answer =
      R"({"id":"msg_1","type":"message","role":"assistant","model":"claude-sonnet-4-20250514","content":[{"type":"text",)"
      R"("text":"## Verdict\n[APPROVED]\n\n## Strengths\n- Small steps\n- Clear order"}],"stop_reason":"end_turn",)"
      R"("usage":{"input_tokens":1300,"output_tokens":60}})";
  httplib::Server server;
  server.Post("/v1/responses", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(plan_answer, "application/json");
  });
  server.Post("/v1/messages", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(review_answer, "application/json");
  });
  server.Get("/ready", [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });
  return server.listen("127.0.0.1", port) ? 0 : 1;
}
