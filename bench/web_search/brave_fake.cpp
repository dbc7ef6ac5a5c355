// A loopback stand-in of Brave Search for the search benchmark: the web search answers eight
// results with extra snippets and the answers interface one short answer, both from memory.
//   brave_fake PORT
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: brave_fake PORT\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  std::string results = R"({"type":"search","query":{"original":"lighthouses"},"web":{"type":"search","results":[)";
  for (int i = 1; i <= 8; ++i) {
    if (i > 1) results += ',';
    results += R"({"title":"Lighthouse )" + std::to_string(i) + R"(","url":"https://example.com/lights/)" +
               std::to_string(i) + R"(","description":"A guide to the lights of the coast and their keepers.",)"
               R"("extra_snippets":["Built in 1835.","Automated in 1990.","Open to visitors in summer."],"age":"1d"})";
  }
  results += "]}}";
  const std::string answer =
      R"({"id":"a","model":"brave","choices":[{"index":0,"message":{"role":"assistant",)"
      R"("content":"Over twenty lighthouses still stand on that coast."},"finish_reason":"stop"}]})";
  httplib::Server server;
  server.set_tcp_nodelay(true);  // the second reply on a kept-alive connection must not wait for an ACK
  server.Get("/res/v1/web/search", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(results, "application/json");
  });
  server.Post("/res/v1/chat/completions", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(answer, "application/json");
  });
  return server.listen("127.0.0.1", port) ? 0 : 1;
}
