// A loopback stand-in of xAI's streamed Responses for the research benchmark: every POST to
// /v1/responses answers one research iteration of about 10 MB of text deltas (DELTA bytes each),
// ending with its completed response and no search, so that a run stops after it. The body is
// built once and sent from memory.
//   xai_research_fake PORT [DELTA]
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xai_research_fake PORT [DELTA]\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::size_t delta = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 1024;
  const std::size_t total = 10u << 20;
  std::string text(delta, 'x');
  for (std::size_t i = 0; i < delta; i += 64) text[i] = ' ';
  std::string body;
  body.reserve(total + total / 4);
  const std::string event = "event: response.output_text.delta\ndata: {\"type\":\"response.output_text.delta\",\"delta\":\"" +
                            text + "\"}\n\n";
  for (std::size_t sent = 0; sent < total; sent += delta) body += event;
  body += "event: response.completed\ndata: {\"type\":\"response.completed\",\"response\":{\"id\":\"r1\","
          "\"status\":\"completed\",\"output\":[],\"usage\":{\"input_tokens\":1000,\"output_tokens\":2500000}}}\n\n";
  httplib::Server server;
  server.Post("/v1/responses", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(body, "text/event-stream");
  });
  return server.listen("127.0.0.1", port) ? 0 : 1;
}
